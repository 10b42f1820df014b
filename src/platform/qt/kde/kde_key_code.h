#pragma once
// A hotkey combination as KDE's shortcut service takes it: one int, a Qt key
// code with Qt's modifier bits (Ctrl+Q is Qt::CTRL | Qt::Key_Q).
#include <cstdint>

namespace kwp::qt {

// `systemModifiers` are RegisterHotKey's flags (1 Alt, 2 Ctrl, 4 Shift,
// 8 Win), `virtualKey` a Windows virtual-key code. 0 for a key with no Qt
// code. Keypad keys carry Qt's keypad modifier.
int KdeKeyCode(uint32_t systemModifiers, uint8_t virtualKey);

}  // namespace kwp::qt
