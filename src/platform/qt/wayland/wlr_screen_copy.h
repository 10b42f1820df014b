#pragma once
// The screen copy of wlroots compositors (sway, Hyprland, river, labwc, ...):
// zwlr_screencopy_manager_v1 copies the primary output straight into the
// overlay's shared-memory bitmap. One copy, no file, no picture format,
// device pixels, without the pointer (the compositor may still draw a
// software cursor into its frames). Each copy runs on a connection of its
// own, opened and closed with it; every wait is bounded by kWlrCopyWait.
//  [x] XRGB8888 / ARGB8888   written by the compositor into the bitmap itself
//  [x] XBGR8888 / ABGR8888 and the 2101010 formats   read through a scratch
//                            buffer (10-bit colours to their top 8 bits)
//  [x] rows bottom-up        turned over in place
//  [x] rotated or mirrored output   turned back through the scratch buffer
//  [~] output at another scale than Qt's display   scaled to the display by
//                            the nearest pixel, as the portal's picture is
//  [ ] dma-buf only          declined at start: the portal serves
#include <chrono>
#include <string>
#include <vector>

#include "screen_copy.h"

namespace kwp::qt {

// A compositor copies an output within a frame or two; this allows for one
// that is busy, and for nothing more.
inline constexpr std::chrono::milliseconds kWlrCopyWait{5000};

// Accepts when the compositor offers the screen copy protocol and shared
// memory, the primary output is found and its copy comes in a format the
// program reads (asked once, without copying).
ScreenCopyProbe ProbeWlrScreenCopy();

// Which of the compositor's outputs is Qt's primary display: the one of
// that name, or the only one. -1 when there is none to be sure of.
int PrimaryOutputIndex(const std::vector<std::string>& outputNames, const std::string& primaryName);

}  // namespace kwp::qt
