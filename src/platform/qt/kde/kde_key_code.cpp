/*
 * Turns a hotkey given as a Windows virtual-key code plus RegisterHotKey modifier flags into the
 * single int that KDE's shortcut service takes. QtKeyOf finds the Qt key code, and KdeKeyCode ORs
 * Qt's modifier bits onto it.
 */
#include "kde/kde_key_code.h"

#include <Qt>

#include "core/hotkey_value.h"

namespace kwp::qt {

namespace {

struct KeyPair {
    uint8_t virtualKey;
    int qtKey;
};

// Named keys; letters, digits, F1..F24 and the keypad are worked out below.
// Punctuation keys are their unshifted symbols on a US keyboard.
constexpr KeyPair kKeys[] = {
    {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab},       {0x0C, Qt::Key_Clear},      {0x0D, Qt::Key_Return},
    {0x13, Qt::Key_Pause},     {0x14, Qt::Key_CapsLock},  {0x1B, Qt::Key_Escape},     {0x20, Qt::Key_Space},
    {0x21, Qt::Key_PageUp},    {0x22, Qt::Key_PageDown},  {0x23, Qt::Key_End},        {0x24, Qt::Key_Home},
    {0x25, Qt::Key_Left},      {0x26, Qt::Key_Up},        {0x27, Qt::Key_Right},      {0x28, Qt::Key_Down},
    {0x29, Qt::Key_Select},    {0x2B, Qt::Key_Execute},   {0x2C, Qt::Key_Print},      {0x2D, Qt::Key_Insert},
    {0x2E, Qt::Key_Delete},    {0x2F, Qt::Key_Help},      {0x5B, Qt::Key_Super_L},    {0x5C, Qt::Key_Super_R},
    {0x5D, Qt::Key_Menu},      {0x90, Qt::Key_NumLock},   {0x91, Qt::Key_ScrollLock}, {0xBA, Qt::Key_Semicolon},
    {0xBB, Qt::Key_Equal},     {0xBC, Qt::Key_Comma},     {0xBD, Qt::Key_Minus},      {0xBE, Qt::Key_Period},
    {0xBF, Qt::Key_Slash},     {0xC0, Qt::Key_QuoteLeft}, {0xDB, Qt::Key_BracketLeft}, {0xDC, Qt::Key_Backslash},
    {0xDD, Qt::Key_BracketRight}, {0xDE, Qt::Key_Apostrophe},
};

// Keypad operators share Qt key codes with their main-keyboard twins, so the keypad modifier added
// below is what tells them apart.
constexpr KeyPair kKeypad[] = {
    {0x6A, Qt::Key_Asterisk}, {0x6B, Qt::Key_Plus}, {0x6D, Qt::Key_Minus}, {0x6E, Qt::Key_Period}, {0x6F, Qt::Key_Slash},
};

// Contiguous ranges are computed first, then the keypad table, then the named table; 0 when
// nothing matches. Example: 0x72 lies in 0x70..0x87, so it gives Qt::Key_F1 + 2.
int QtKeyOf(uint8_t vk) {
    if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
    if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
    if (vk >= 0x70 && vk <= 0x87) return Qt::Key_F1 + (vk - 0x70);
    // Keypad digits: 0x65 gives KeypadModifier | Qt::Key_5.
    if (vk >= 0x60 && vk <= 0x69) return int(Qt::KeypadModifier) | (Qt::Key_0 + (vk - 0x60));
    for (const KeyPair& k : kKeypad)
        if (k.virtualKey == vk) return int(Qt::KeypadModifier) | k.qtKey;
    for (const KeyPair& k : kKeys)
        if (k.virtualKey == vk) return k.qtKey;
    return 0;
}

}  // namespace

int KdeKeyCode(uint32_t systemModifiers, uint8_t virtualKey) {
    int code = QtKeyOf(virtualKey);
    // An unknown key gives 0 whatever the modifiers, so a caller need only test for 0, as Register
    // does before refusing.
    if (code == 0) return 0;
    // Each flag maps to one Qt bit. Ctrl and Alt with 'Q' give Qt::Key_Q | ControlModifier |
    // AltModifier.
    if (systemModifiers & core::kModControl) code |= int(Qt::ControlModifier);
    if (systemModifiers & core::kModAlt) code |= int(Qt::AltModifier);
    if (systemModifiers & core::kModShift) code |= int(Qt::ShiftModifier);
    if (systemModifiers & core::kModWin) code |= int(Qt::MetaModifier);
    return code;
}

}  // namespace kwp::qt
