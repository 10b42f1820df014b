/*
 * Builds a core::PixelFormat from what the X server reported at setup: the visual's class and
 * colour masks, the pixmap format listed for a depth, and the image byte order. Colour-map visuals
 * get zero masks, and ReadColourMap supplies their entries as 0xRRGGBB words.
 */
#include "x_pixel_format.h"

#include <cstdlib>
#include <memory>

namespace kwp::qt {

namespace {

// Every depth of every screen is searched for the visual id; null when none has it.
const xcb_visualtype_t* FindVisual(const xcb_setup_t* setup, xcb_visualid_t id) {
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem; xcb_screen_next(&screen))
        for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem; xcb_depth_next(&depth))
            for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual))
                if (visual.data->visual_id == id) return visual.data;
    return nullptr;
}

// These four classes hold colour-map indices in their pixels, while TrueColor and DirectColor are
// read through their masks.
bool IsColourMapClass(uint8_t visualClass) {
    return visualClass == XCB_VISUAL_CLASS_STATIC_GRAY || visualClass == XCB_VISUAL_CLASS_GRAY_SCALE ||
           visualClass == XCB_VISUAL_CLASS_STATIC_COLOR || visualClass == XCB_VISUAL_CLASS_PSEUDO_COLOR;
}

}  // namespace

std::optional<core::PixelFormat> XPixelFormat(xcb_connection_t* connection, uint8_t depth, xcb_visualid_t visualId) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_visualtype_t* visual = FindVisual(setup, visualId);
    if (!visual) return std::nullopt;
    core::PixelLayout layout;
    layout.depth = depth;
    // It stays 0 when the server lists no pixmap format for this depth, and PixelFormat::Of
    // receives it so.
    layout.bitsPerPixel = 0;
    layout.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    // When several formats list the depth, the last one listed wins.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth != depth) continue;
        layout.bitsPerPixel = f.data->bits_per_pixel;
        layout.rowPadBits = f.data->scanline_pad;
    }
    if (IsColourMapClass(visual->_class)) {
        // Zero masks mark a format whose pixels are colour-map indices.
        layout.redMask = layout.greenMask = layout.blueMask = 0;
    } else {
        layout.redMask = visual->red_mask;
        layout.greenMask = visual->green_mask;
        layout.blueMask = visual->blue_mask;
    }
    return core::PixelFormat::Of(layout);
}

std::optional<core::PixelFormat> XScreenPixelFormat(xcb_connection_t* connection, const xcb_screen_t* screen) {
    return XPixelFormat(connection, screen->root_depth, screen->root_visual);
}

std::vector<uint32_t> ReadColourMap(xcb_connection_t* connection, xcb_colormap_t colourMap, uint8_t depth) {
    // Every index from 0 to 2^depth - 1 is queried, 256 entries for depth 8.
    std::vector<uint32_t> pixels(size_t{1} << depth);
    for (uint32_t i = 0; i < pixels.size(); ++i) pixels[i] = i;
    std::unique_ptr<xcb_query_colors_reply_t, decltype(&std::free)> reply(
        xcb_query_colors_reply(connection,
                               xcb_query_colors(connection, colourMap, uint32_t(pixels.size()), pixels.data()),
                               nullptr),
        &std::free);
    std::vector<uint32_t> colours;
    // A refused query leaves the vector empty.
    if (!reply) return colours;
    const xcb_rgb_t* rgb = xcb_query_colors_colors(reply.get());
    const int count = xcb_query_colors_colors_length(reply.get());
    for (int i = 0; i < count; ++i)
        colours.push_back(uint32_t(rgb[i].red >> 8) << 16 | uint32_t(rgb[i].green >> 8) << 8 | (rgb[i].blue >> 8));
    return colours;
}

}  // namespace kwp::qt
