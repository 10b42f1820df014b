// A person's hands on a headless KWin: input through KWin's fake input
// protocol (org_kde_kwin_fake_input; KWin offers it to any client when
// KWIN_WAYLAND_NO_PERMISSION_CHECKS=1). Reads one command a line from stdin
// and answers "ok" once KWin has taken it (a round trip), or "error: ...":
//   move X Y          the pointer to X,Y (the desktop's coordinates)
//   press B / release B   button 1 (left), 2 (middle) or 3 (right)
//   combo KEYS        e.g. "ctrl+shift+F3", "alt+y", "Return": modifiers
//                     held, the key (a keysym name) pressed and released
//   type TEXT         the text's characters, typed on a US keyboard
// Prints "ready" first; ends at the end of stdin or with the compositor.
#include <linux/input-event-codes.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fake-input-client-protocol.h"

namespace {

template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* p) const { Free(p); }
};
template <typename T, auto Free>
using Owned = std::unique_ptr<T, Deleter<Free>>;

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto* input = static_cast<org_kde_kwin_fake_input**>(data);
  if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
    *input = static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registry_listener{on_global, on_global_remove};

struct Key {
  uint32_t code;  // evdev
  bool shift;
};

// Where each keysym sits on a US keyboard (level 1 needs Shift).
class UsKeyboard {
 public:
  UsKeyboard() {
    Owned<xkb_context, xkb_context_unref> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    Owned<xkb_keymap, xkb_keymap_unref> keymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) return;
    for (xkb_keycode_t code = 8; code < 256; ++code) {
      for (xkb_level_index_t level = 0; level < 2; ++level) {
        const xkb_keysym_t* syms = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(keymap.get(), code, 0, level, &syms);
        for (int i = 0; i < count; ++i) keys_.emplace(syms[i], Key{code - 8, level == 1});
      }
    }
  }
  std::optional<Key> Find(xkb_keysym_t sym) const {
    auto it = keys_.find(sym);
    if (it == keys_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::multimap<xkb_keysym_t, Key> keys_;
};

const std::map<std::string, uint32_t> kModifiers = {
    {"ctrl", KEY_LEFTCTRL}, {"shift", KEY_LEFTSHIFT}, {"alt", KEY_LEFTALT}, {"super", KEY_LEFTMETA}};
const uint32_t kButtons[] = {BTN_LEFT, BTN_MIDDLE, BTN_RIGHT};

class Hands {
 public:
  Hands(wl_display* display, org_kde_kwin_fake_input* input) : display_(display), input_(input) {}

  std::string Run(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "move") {
      double x = 0, y = 0;
      if (!(words >> x >> y)) return "error: move X Y";
      org_kde_kwin_fake_input_pointer_motion_absolute(input_, wl_fixed_from_double(x), wl_fixed_from_double(y));
    } else if (command == "press" || command == "release") {
      int button = 0;
      if (!(words >> button) || button < 1 || button > 3) return "error: button 1, 2 or 3";
      org_kde_kwin_fake_input_button(input_, kButtons[button - 1],
                                     command == "press" ? WL_POINTER_BUTTON_STATE_PRESSED
                                                        : WL_POINTER_BUTTON_STATE_RELEASED);
    } else if (command == "combo") {
      std::string keys;
      words >> keys;
      if (std::string error = Combo(keys); !error.empty()) return error;
    } else if (command == "type") {
      std::string text = line.size() > 5 ? line.substr(5) : "";
      if (std::string error = Type(text); !error.empty()) return error;
    } else {
      return "error: unknown command " + command;
    }
    if (wl_display_roundtrip(display_) < 0) return "error: the compositor went away";
    return "ok";
  }

 private:
  void KeyEvent(uint32_t code, bool down) {
    org_kde_kwin_fake_input_keyboard_key(input_, code, down ? WL_KEYBOARD_KEY_STATE_PRESSED
                                                            : WL_KEYBOARD_KEY_STATE_RELEASED);
  }

  std::string Combo(const std::string& keys) {
    std::vector<std::string> parts;
    std::stringstream split(keys);
    for (std::string part; std::getline(split, part, '+');) parts.push_back(part);
    if (parts.empty()) return "error: combo KEYS";
    std::vector<uint32_t> held;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      auto mod = kModifiers.find(parts[i]);
      if (mod == kModifiers.end()) return "error: unknown modifier " + parts[i];
      held.push_back(mod->second);
    }
    xkb_keysym_t sym = xkb_keysym_from_name(parts.back().c_str(), XKB_KEYSYM_NO_FLAGS);
    if (sym == XKB_KEY_NoSymbol) sym = xkb_keysym_from_name(parts.back().c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
    const std::optional<Key> key = keyboard_.Find(sym);
    if (!key) return "error: no key for " + parts.back();
    for (uint32_t code : held) KeyEvent(code, true);
    KeyEvent(key->code, true);
    KeyEvent(key->code, false);
    for (auto it = held.rbegin(); it != held.rend(); ++it) KeyEvent(*it, false);
    return {};
  }

  std::string Type(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
      // One UTF-8 character.
      const unsigned char lead = static_cast<unsigned char>(text[i]);
      const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      uint32_t cp = length == 1 ? lead : lead & (0x3F >> (length - 1));
      for (int k = 1; k < length && i + k < text.size(); ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
      i += length;
      const std::optional<Key> key = keyboard_.Find(xkb_utf32_to_keysym(cp));
      if (!key) return "error: no key for U+" + std::to_string(cp);
      if (key->shift) KeyEvent(KEY_LEFTSHIFT, true);
      KeyEvent(key->code, true);
      KeyEvent(key->code, false);
      if (key->shift) KeyEvent(KEY_LEFTSHIFT, false);
      // Keys in batches overrun a client's key repeat and input method:
      // each character is taken before the next.
      if (wl_display_roundtrip(display_) < 0) return "error: the compositor went away";
    }
    return {};
  }

  wl_display* display_;
  org_kde_kwin_fake_input* input_;
  UsKeyboard keyboard_;
};

}  // namespace

int main() {
  Owned<wl_display, wl_display_disconnect> display(wl_display_connect(nullptr));
  if (!display) {
    std::fprintf(stderr, "fake_input: no Wayland display\n");
    return 1;
  }
  org_kde_kwin_fake_input* input = nullptr;
  Owned<wl_registry, wl_registry_destroy> registry(wl_display_get_registry(display.get()));
  wl_registry_add_listener(registry.get(), &registry_listener, &input);
  wl_display_roundtrip(display.get());
  if (!input) {
    std::fprintf(stderr, "fake_input: the compositor offers no org_kde_kwin_fake_input (version 4)\n");
    return 1;
  }
  Owned<org_kde_kwin_fake_input, org_kde_kwin_fake_input_destroy> owned(input);
  org_kde_kwin_fake_input_authenticate(input, "kwpshot tests", "the end-to-end tests' hands");
  if (wl_display_roundtrip(display.get()) < 0) {
    std::fprintf(stderr, "fake_input: the compositor refused the fake input\n");
    return 1;
  }
  Hands hands(display.get(), input);
  std::printf("ready\n");
  std::fflush(stdout);
  for (std::string line; std::getline(std::cin, line);) {
    std::printf("%s\n", hands.Run(line).c_str());
    std::fflush(stdout);
  }
  return 0;
}
