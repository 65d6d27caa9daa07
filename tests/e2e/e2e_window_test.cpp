// The real program in a real X server: the window shows as designed, and
// both "&Close" and the window manager's close request end the program.
#include "e2e_support.h"
#include "test_support.h"

#include <QImage>
#include <QRgb>
#include <QSize>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

// A connection of our own to the test's X server.
class XServer {
  public:
    XServer() : connection_(xcb_connect(nullptr, nullptr)) {}
    ~XServer() { xcb_disconnect(connection_); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Connected() const { return !xcb_connection_has_error(connection_); }

    QSize Size(xcb_window_t window) const {
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr),
            &std::free);
        return geometry ? QSize(geometry->width, geometry->height) : QSize();
    }

    // What a window manager sends when the user clicks the close box.
    void RequestClose(xcb_window_t window) const {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = Atom("WM_PROTOCOLS");
        event.data.data32[0] = Atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_, false, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
    }

    // The 32-bit values of a window property.
    std::vector<std::uint32_t> Cardinals(xcb_window_t window, const char* property) const {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection_,
                                   xcb_get_property(connection_, false, window, Atom(property),
                                                    XCB_ATOM_CARDINAL, 0, 1 << 20),
                                   nullptr),
            &std::free);
        if (!reply || reply->format != 32)
            return {};
        const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        return {values, values + xcb_get_property_value_length(reply.get()) / 4};
    }

    // The window's pixels as the X server holds them.
    QImage Grab(xcb_window_t window) const {
        const QSize size = Size(window);
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
            xcb_get_image_reply(connection_,
                                xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                              static_cast<std::uint16_t>(size.width()),
                                              static_cast<std::uint16_t>(size.height()), ~0u),
                                nullptr),
            &std::free);
        if (!image || image->depth != 24)
            return {};
        const QImage view(xcb_get_image_data(image.get()), size.width(), size.height(),
                          QImage::Format_RGB32);
        return view.copy();
    }

  private:
    xcb_atom_t Atom(const char* name) const {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection_,
                                  xcb_intern_atom(connection_, false,
                                                  static_cast<std::uint16_t>(std::strlen(name)),
                                                  name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    xcb_connection_t* connection_;
};

// "Setting.dat" with the designed values, so that the start shows no message.
const std::string Settings = "\xEF\xBB\xBF"
                             "c:\\mugen\\mugen.exe\r\n90\r\n";

xcb_window_t Id(const QString& window) {
    return window.toUInt();
}

// The program started with those settings, its window up.
class EndToEndWindow : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(app.Window()) << app.Output().toStdString(); }

    test::TempDir dir;
    e2e::StartedApp app{dir.Path(), Settings};
};

} // namespace

TEST_F(EndToEndWindow, TheWindowShowsAtItsDesignedSizeWithTheIcon) {
    XServer x;
    ASSERT_TRUE(x.Connected());
    EXPECT_EQ(x.Size(Id(*app.Window())), QSize(671, 357));
    const auto icon = x.Cardinals(Id(*app.Window()), "_NET_WM_ICON");
    ASSERT_GE(icon.size(), 2u);
    EXPECT_EQ(icon[0], 48u);
    EXPECT_EQ(icon[1], 48u);
    // Pixel for pixel the program's own PNG (0xAARRGGBB after the size),
    // compared premultiplied: the way through a pixmap rounds the colour of
    // translucent pixels.
    const QImage png =
        QImage(QStringLiteral(":/icons/vintorel.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(png.size(), QSize(48, 48));
    ASSERT_EQ(icon.size(), 2u + 48u * 48u);
    for (int row = 0; row < 48; ++row)
        for (int column = 0; column < 48; ++column)
            ASSERT_EQ(qPremultiply(icon[2 + static_cast<std::size_t>(row * 48 + column)]),
                      qPremultiply(png.pixel(column, row)))
                << "at " << column << ", " << row;

    // The rendered window, for a person to look at.
    ASSERT_TRUE(test::WaitFor([&] { return !x.Grab(Id(*app.Window())).isNull(); }));
    if (const char* out = std::getenv("VINTOREL_SCREENSHOT"))
        x.Grab(Id(*app.Window())).save(QString::fromLocal8Bit(out));

    EXPECT_TRUE(app.CloseExitsWithZero());
}

TEST_F(EndToEndWindow, AMouseClickOnCloseEndsTheProgramWithoutSaving) {
    // The folder picker opens from "&Add..." and Escape cancels it.
    app.Click(120 + 65 / 2, 276 + 25 / 2);
    const auto picker = app.Program().WaitForWindow(QStringLiteral("Browse for Folder"));
    ASSERT_TRUE(picker);
    app.Program().Keys(*picker, QStringLiteral("Escape"));
    ASSERT_TRUE(test::WaitFor([&] {
        return !app.Program().WaitForWindow(QStringLiteral("Browse for Folder"),
                                            std::chrono::milliseconds(0));
    }));
    // "&Close", at the middle of its designed box.
    app.Click(576 + 75 / 2, 324 + 25 / 2);
    EXPECT_TRUE(app.ExitsWithZero());
    EXPECT_EQ(test::ReadFile(dir / "Setting.dat"), Settings);
}

TEST_F(EndToEndWindow, TheWindowManagersCloseRequestEndsTheProgram) {
    XServer x;
    ASSERT_TRUE(x.Connected());
    x.RequestClose(Id(*app.Window()));
    EXPECT_TRUE(app.ExitsWithZero());
    EXPECT_EQ(test::ReadFile(dir / "Setting.dat"), Settings);
}

TEST_F(EndToEndWindow, ATypedGamePathIsSavedWithAltS) {

    // Into the game path box with the mouse, then over its text.
    app.Click(384 + 100, 17 + 10);
    app.Keys(QStringLiteral("ctrl+a"));
    e2e::Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                  QStringLiteral("/games/mugen/mugen")});
    app.Keys(QStringLiteral("alt+s"));

    std::optional<QString> saved;
    ASSERT_TRUE(test::WaitFor([&] {
        return (saved = e2e::WindowTitled(QStringLiteral("vintorel"))).has_value();
    })) << app.Output().toStdString();
    EXPECT_EQ(test::ReadFile(dir / "Setting.dat"), "\xEF\xBB\xBF"
                                                   "/games/mugen/mugen\r\n90\r\n");
    app.Program().Keys(*saved, QStringLiteral("Return"));
    ASSERT_TRUE(test::WaitFor([&] { return !e2e::WindowTitled(QStringLiteral("vintorel")); }));

    app.Click(576 + 75 / 2, 324 + 25 / 2);
    EXPECT_TRUE(app.ExitsWithZero());
}
