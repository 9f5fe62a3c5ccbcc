/*
 * Acts as an independent X client for the tests: it opens its own xcb connection, creates plain
 * windows, counts the button presses they get and asks the server about stacking, pointer grabs
 * and the window manager. Requests are only buffered by xcb, so the methods that change something
 * end in a round trip through sync(), and the caller sees the change in effect on return. The free
 * functions at the end use no connection of their own; they run command line tools and turn their
 * output into pixels or rectangles, with nullopt for a tool that failed.
 */
#include "ForeignClient.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace qsnap::test {

namespace {

// xcb hands out replies and events as malloc'ed blocks that the caller must free. A null reply, as
// after an error, gives an empty pointer and the deleter is not run.
template <class T>
std::unique_ptr<T, decltype(&std::free)> owned(T *reply)
{
    return {reply, &std::free};
}

} // namespace

ForeignClient::ForeignClient() : connection_(xcb_connect(nullptr, nullptr))
{
    // xcb_connect returns a connection object even when it fails, so the error has to be asked for
    // before the setup data is read.
    if (xcb_connection_has_error(connection_))
        qFatal("cannot connect to the test display");
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    root_ = screen->root;
    rootVisual_ = screen->root_visual;
    // The channel masks are found by looking for the root's visual among those of every depth.
    // pixelFor() relies on them, and create() uses the same visual for its windows.
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths))
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals))
            if (visuals.data->visual_id == rootVisual_)
                masks_ = {visuals.data->red_mask, visuals.data->green_mask, visuals.data->blue_mask};
}

uint32_t ForeignClient::pixelFor(uint32_t rgb) const
{
    // Each 8-bit channel cut to its mask's width and moved into place.
    uint32_t pixel = 0;
    // With 5-6-5 masks 0xF800, 0x07E0 and 0x001F, 0x336699 becomes 6 << 11 | 25 << 5 | 19, which
    // is 0x3333.
    for (int c = 0; c < 3; ++c) {
        const uint32_t mask = masks_[c];
        const uint32_t value = (rgb >> (16 - 8 * c)) & 0xFF;
        pixel |= ((value >> (8 - std::popcount(mask))) << std::countr_zero(mask)) & mask;
    }
    // The byte above the colour goes as given: nothing stops a client from setting the
    // byte a depth-24 pixel leaves unused, and the server keeps it.
    return pixel | (rgb & 0xFF000000);
}

ForeignClient::~ForeignClient()
{
    xcb_disconnect(connection_);
}

QRect ForeignClient::screenRect() const
{
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    return QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
}

xcb_window_t ForeignClient::create(Kind kind, QRect rect, uint32_t rgb, xcb_window_t parent, int border)
{
    const xcb_window_t window = xcb_generate_id(connection_);
    // An input-only window has no pixels: the protocol demands depth 0 and border 0 for it and
    // refuses a background, so rgb and border are ignored. It still selects presses, for
    // pressesOn() to count.
    if (kind == Kind::InputOnlyChild) {
        const uint32_t mask = XCB_EVENT_MASK_BUTTON_PRESS;
        xcb_create_window(connection_, 0, window, parent, int16_t(rect.x()), int16_t(rect.y()),
                          uint16_t(rect.width()), uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        return window;
    }
    const bool topLevel = kind == Kind::TopLevel || kind == Kind::OverrideRedirect;
    // Values in the order of their mask bits.
    const uint32_t values[] = {pixelFor(rgb), 0, kind == Kind::OverrideRedirect ? 1u : 0u,
                               XCB_EVENT_MASK_BUTTON_PRESS};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, topLevel ? root_ : parent, int16_t(rect.x()),
                      int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height()), uint16_t(border),
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, rootVisual_,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    // Top levels come back mapped, after the wait for the window manager to show them. Children
    // come back unmapped, and the caller has to map() them.
    if (topLevel) {
        map(window);
        waitViewable(window);
    }
    return window;
}

void ForeignClient::map(xcb_window_t window)
{
    xcb_map_window(connection_, window);
    sync();
}

void ForeignClient::destroy(xcb_window_t window)
{
    xcb_destroy_window(connection_, window);
    sync();
}

// Any request with a reply would do. Waiting for the reply flushes the buffer and proves that the
// server has handled everything sent before it; the focus itself is thrown away.
void ForeignClient::sync()
{
    owned(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

// Viewable means that the window and all its ancestors are mapped, so a mapped child in an
// unmapped parent keeps waiting. A window that no longer exists gives no reply and counts as not
// viewable.
bool ForeignClient::waitViewable(xcb_window_t window)
{
    // A bound for failures only: a loaded machine may keep the window manager a while.
    return QTest::qWaitFor([&] {
        const auto attributes = owned(
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }, 60000);
}

// A window manager may put a client window inside a frame of its own. This climbs to the ancestor
// directly below the root, and stops at the last window reached if a query fails.
xcb_window_t ForeignClient::topLevelOf(xcb_window_t window) const
{
    for (;;) {
        const auto tree = owned(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
        if (!tree || tree->parent == root_ || tree->parent == XCB_NONE)
            return window;
        window = tree->parent;
    }
}

int ForeignClient::pressesOn(xcb_window_t window)
{
    // The round trip brings in the presses the server has already reported; without it the poll
    // could miss them.
    sync();
    while (auto event = owned(xcb_poll_for_event(connection_))) {
        // The top bit only marks events sent by another client, so it is masked off. Presses on
        // other windows met here are tallied too, since polling removes them from the queue. The
        // tally is not reset between calls.
        if ((event->response_type & 0x7F) == XCB_BUTTON_PRESS)
            ++presses_[reinterpret_cast<xcb_button_press_event_t *>(event.get())->event];
    }
    return presses_[window];
}

// Fails while another client holds the pointer, which lets a test detect such a grab. On success
// this client holds the pointer until ungrabPointer().
bool ForeignClient::grabPointer()
{
    const auto reply = owned(xcb_grab_pointer_reply(
        connection_,
        xcb_grab_pointer(connection_, 0, root_, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                         XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr));
    return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
}

void ForeignClient::ungrabPointer()
{
    xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
    sync();
}

bool ForeignClient::stackedAbove(xcb_window_t upper, xcb_window_t lower) const
{
    const auto tree = owned(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!tree)
        return false;
    // The root's children, from the bottom of the stack to the top.
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const xcb_window_t *end = children + xcb_query_tree_children_length(tree.get());
    // Both windows are replaced by their top levels, because only those are in the root's list.
    // Two windows within one top level compare as not above each other.
    const xcb_window_t *upperAt = std::find(children, end, topLevelOf(upper));
    const xcb_window_t *lowerAt = std::find(children, end, topLevelOf(lower));
    return upperAt != end && lowerAt != end && upperAt > lowerAt;
}

bool ForeignClient::windowManagerRunning() const
{
    const auto atom = owned(xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, 5, "WM_S0"), nullptr));
    const auto owner = owned(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, atom ? atom->atom : XCB_NONE), nullptr));
    if (owner && owner->owner != XCB_NONE)
        return true;
    // fluxbox 1.3 owns no WM_S0; like every EWMH window manager it names a window of
    // its own on the root.
    constexpr std::string_view check = "_NET_SUPPORTING_WM_CHECK";
    // Here the atom is looked up without being created: if nobody has interned the name, no window
    // can carry the property.
    const auto checkAtom = owned(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 1, uint16_t(check.size()), check.data()), nullptr));
    if (!checkAtom || checkAtom->atom == XCB_NONE)
        return false;
    const auto property = owned(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root_, checkAtom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr));
    // One 32-bit window id is 4 bytes; an absent property has length 0.
    return property && xcb_get_property_value_length(property.get()) == 4;
}

// Blocks the calling thread without running its event loop. A program that cannot start, crashes,
// overruns the bound or exits non-zero gives nullopt; otherwise the result is its standard output,
// possibly empty.
std::optional<QByteArray> runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A bound for failures only, as for every wait of the tests.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

std::optional<QByteArray> xwdPixels(xcb_window_t window, int width, int height)
{
    QTemporaryDir dir;
    const QString dump = dir.filePath(QStringLiteral("window.xwd"));
    if (!runTool(QStringLiteral("xwd"), {QStringLiteral("-silent"), QStringLiteral("-id"), QString::number(window),
                                          QStringLiteral("-out"), dump}))
        return std::nullopt;
    auto pixels = runTool(QStringLiteral("convert"),
                          {QStringLiteral("xwd:") + dump, QStringLiteral("-depth"), QStringLiteral("8"),
                           QStringLiteral("rgb:-")});
    // Three bytes per pixel without row padding, so 120x90 must give 32400 bytes. The size has to
    // include the border, as xwininfoOuterRect() reports it, since xwd dumps that too.
    if (!pixels || pixels->size() != qsizetype(width) * height * 3)
        return std::nullopt;
    return pixels;
}

std::optional<QRect> xwininfoOuterRect(xcb_window_t window)
{
    const auto text = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    if (!text)
        return std::nullopt;
    const auto field = [&](const char *name) {
        // The sign is allowed for windows partly off the left or top edge. Matching is
        // case-sensitive, which keeps "Width" from hitting the "Border width" line. A field that
        // is not found reads as 0.
        const QRegularExpression pattern(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(name)));
        return pattern.match(QString::fromUtf8(*text)).captured(1).toInt();
    };
    // The upper-left corner is the border's; width and height are inside it.
    const int border = field("Border width");
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width") + 2 * border,
                 field("Height") + 2 * border);
}

} // namespace qsnap::test
