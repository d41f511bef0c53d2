// The frame's window on X11: a child of the host's window on a connection of its own, pumped
// from the editor's idle. It draws into a back buffer and copies the redrawn rectangles to the
// window, turns X events into the frame's mouse, key and focus calls, and is an XDND target
// for text/uri-list drops.
#include "ui/platform_window.h"
#include "ui/ui_scale.h"
#include "ui/uri_list.h"

namespace ui {
// Xlib defines None as a macro.
constexpr DragOperation NO_DROP = DragOperation::None;
}  // namespace ui

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ui {

namespace {

// The XDND version written into the XdndAware property.
constexpr long XDND_VERSION = 5;
// A second press of the same button within this many milliseconds, and within
// DOUBLE_CLICK_DISTANCE window pixels on each axis, counts as a double click.
constexpr unsigned long DOUBLE_CLICK_MS = 400;
constexpr int DOUBLE_CLICK_DISTANCE = 4;

// X keysyms to the plug-in interface's virtual keys.
uint8_t virtual_key(KeySym sym) {
  // Keysyms with no match give 0, meaning no virtual key.
  switch (sym) {
    case XK_BackSpace: return VKEY_BACK;
    case XK_Tab: case XK_ISO_Left_Tab: return VKEY_TAB;
    case XK_Clear: return VKEY_CLEAR;
    case XK_Return: return VKEY_RETURN;
    case XK_Pause: return VKEY_PAUSE;
    case XK_Escape: return VKEY_ESCAPE;
    case XK_space: return VKEY_SPACE;
    case XK_End: case XK_KP_End: return VKEY_END;
    case XK_Home: case XK_KP_Home: return VKEY_HOME;
    case XK_Left: case XK_KP_Left: return VKEY_LEFT;
    case XK_Up: case XK_KP_Up: return VKEY_UP;
    case XK_Right: case XK_KP_Right: return VKEY_RIGHT;
    case XK_Down: case XK_KP_Down: return VKEY_DOWN;
    case XK_Page_Up: case XK_KP_Page_Up: return VKEY_PAGEUP;
    case XK_Page_Down: case XK_KP_Page_Down: return VKEY_PAGEDOWN;
    case XK_Select: return VKEY_SELECT;
    case XK_Print: return VKEY_PRINT;
    case XK_KP_Enter: return VKEY_ENTER;
    case XK_Insert: case XK_KP_Insert: return VKEY_INSERT;
    case XK_Delete: case XK_KP_Delete: return VKEY_DELETE;
    case XK_Help: return VKEY_HELP;
    case XK_KP_Multiply: return VKEY_MULTIPLY;
    case XK_KP_Add: return VKEY_ADD;
    case XK_KP_Separator: return VKEY_SEPARATOR;
    case XK_KP_Subtract: return VKEY_SUBTRACT;
    case XK_KP_Decimal: return VKEY_DECIMAL;
    case XK_KP_Divide: return VKEY_DIVIDE;
    case XK_Num_Lock: return VKEY_NUMLOCK;
    case XK_Scroll_Lock: return VKEY_SCROLL;
    case XK_Shift_L: case XK_Shift_R: return VKEY_SHIFT;
    case XK_Control_L: case XK_Control_R: return VKEY_CONTROL;
    case XK_Alt_L: case XK_Alt_R: return VKEY_ALT;
    case XK_KP_Equal: return VKEY_EQUALS;
    default: break;
  }
  // Relies on the keypad digits and F1 to F12 being consecutive keysyms: XK_KP_3 gives
  // VKEY_NUMPAD0 + 3.
  if (sym >= XK_KP_0 && sym <= XK_KP_9) return static_cast<uint8_t>(VKEY_NUMPAD0 + (sym - XK_KP_0));
  if (sym >= XK_F1 && sym <= XK_F12) return static_cast<uint8_t>(VKEY_F1 + (sym - XK_F1));
  return 0;
}

// The Unicode character of a keysym: Latin-1 keysyms are their code point, 0x01xxxxxx keysyms
// carry one; keypad digits and operators type their characters.
int32_t key_character(KeySym sym) {
  if (sym >= XK_KP_0 && sym <= XK_KP_9) return static_cast<int32_t>('0' + (sym - XK_KP_0));
  switch (sym) {
    case XK_KP_Decimal: return '.';
    case XK_KP_Add: return '+';
    case XK_KP_Subtract: return '-';
    case XK_KP_Multiply: return '*';
    case XK_KP_Divide: return '/';
    case XK_space: return ' ';
    default: break;
  }
  // Printable ASCII and the upper Latin-1 range pass through unchanged. 0x010020ac, for example,
  // gives 0x20ac.
  if (sym >= 0x20 && sym <= 0x7e) return static_cast<int32_t>(sym);
  if (sym >= 0xa0 && sym <= 0xff) return static_cast<int32_t>(sym);
  if ((sym & 0xff000000) == 0x01000000) return static_cast<int32_t>(sym & 0x00ffffff);
  return 0;
}

// Mod1 is taken as Alt, both here and in button_modifiers.
uint8_t key_modifiers(unsigned int state) {
  uint8_t m = 0;
  if (state & ShiftMask) m |= MODIFIER_SHIFT;
  if (state & Mod1Mask) m |= MODIFIER_ALTERNATE;
  if (state & ControlMask) m |= MODIFIER_CONTROL;
  return m;
}

int32_t button_modifiers(unsigned int state) {
  int32_t b = 0;
  if (state & ShiftMask) b |= kShift;
  if (state & ControlMask) b |= kControl;
  if (state & Mod1Mask) b |= kAlt;
  return b;
}

// Only buttons 1 to 3 are read from the state mask.
int32_t held_buttons(unsigned int state) {
  int32_t b = 0;
  if (state & Button1Mask) b |= kLButton;
  if (state & Button2Mask) b |= kMButton;
  if (state & Button3Mask) b |= kRButton;
  return b;
}

// Buttons 8 and 9 become kButton4 and kButton5. Wheel buttons 4 to 7 and all others give 0.
int32_t button_bit(unsigned int button) {
  switch (button) {
    case Button1: return kLButton;
    case Button2: return kMButton;
    case Button3: return kRButton;
    case 8: return kButton4;
    case 9: return kButton5;
    default: return 0;
  }
}

bool x_error_seen = false;  // UI thread only, while without_x_errors runs

int note_x_error(Display*, XErrorEvent*) {
  x_error_seen = true;
  return 0;
}

// Runs request under an error handler of our own, put back at once: Xlib's default answer to an
// error ends the process, and a host's window can vanish between its event and our request.
// False when the request failed.
template <typename Request>
bool without_x_errors(Display* display, Request request) {
  // The flag is reset before the request. XSync makes the server report any error of the request
  // before the previous handler is restored.
  x_error_seen = false;
  const auto previous = XSetErrorHandler(note_x_error);
  const bool done = request();
  XSync(display, False);
  XSetErrorHandler(previous);
  return done && !x_error_seen;
}

// Owns its Display connection, which the destructor closes. Runs only when the editor pumps it.
class X11Window : public IPlatformWindow {
 public:
  X11Window(CFrame* frame, Display* display, Window parent);
  ~X11Window() override;
  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;

  // False when the constructor gave up (zero size or no window) or the back buffer could not be
  // made.
  bool valid() const { return window_ != 0 && image_.valid(); }
  void pumpEvents() override;
  void redraw() override;
  void resize() override;
  void setCursor(CCursorType cursor) override;
  const CImage* backBuffer() const override { return &image_; }
  unsigned long nativeWindow() const override { return window_; }

 private:
  // The back buffer at the frame's pixel size, and the means to copy it to the window.
  void make_back_buffer();
  void free_back_buffer();
  // A position in the window's pixels, in frame coordinates.
  CPoint to_frame(int x, int y) const;
  void handle(XEvent& event);
  void button_press(const XButtonEvent& e);
  void key(const XKeyEvent& e, bool down);
  void client_message(const XClientMessageEvent& e);
  void selection_notify(const XSelectionEvent& e);
  void send_to_source(Atom type, long l1, long l2, long l3, long l4);
  void finish_drop(bool accepted);
  DragEventData drag_data(IDataPackage* package) const;

  CFrame* frame_;
  Display* display_;
  Window window_ = 0;
  bool destroyed_ = false;  // the host destroyed its window (and ours with it)
  CImage image_;
  // The back buffer is copied with XPutImage where the window's pixels have its layout (24-bit
  // true colour), else through cairo's Xlib surface.
  GC gc_ = nullptr;
  XImage* ximage_ = nullptr;
  cairo_surface_t* window_surface_ = nullptr;
  // One cached cursor per CCursorType, created on first use. Slot 0 stays empty because the
  // default cursor is undefined instead.
  std::array<Cursor, kCursorHand + 1> cursors_{};

  // Double clicks: the last press.
  unsigned long last_press_time_ = 0;
  unsigned int last_press_button_ = 0;
  // Starts off the window.
  int last_press_x_ = -100, last_press_y_ = -100;

  // Filled from the names in the constructor, in the same order.
  struct Atoms {
    Atom aware, enter, position, status, leave, drop, finished, selection, action_copy, type_list,
        uri_list, property;
  } atoms_{};
  // The drag in progress.
  Window drag_source_ = 0;
  bool drag_has_uris_ = false;
  bool drag_entered_ = false;
  bool drag_accepted_ = false;
  CPoint drag_pos_;
  DataPackage empty_package_;
};

// A zero pixel size leaves window_ at 0, so valid() is false and create_x11_window drops the
// window.
X11Window::X11Window(CFrame* frame, Display* display, Window parent)
    : frame_(frame), display_(display) {
  const auto w = static_cast<unsigned int>(frame->getPixelWidth());
  const auto h = static_cast<unsigned int>(frame->getPixelHeight());
  if (w == 0 || h == 0) return;
  XSetWindowAttributes attributes{};
  attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                          KeyPressMask | KeyReleaseMask | EnterWindowMask | LeaveWindowMask |
                          FocusChangeMask | StructureNotifyMask;
  attributes.background_pixmap = None;  // no flash of the default background: we draw it all
  window_ = XCreateWindow(display_, parent, 0, 0, w, h, 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWEventMask | CWBackPixmap, &attributes);
  if (!window_) return;
  make_back_buffer();

  const char* names[] = {"XdndAware",     "XdndEnter",     "XdndPosition",   "XdndStatus",
                         "XdndLeave",     "XdndDrop",      "XdndFinished",   "XdndSelection",
                         "XdndActionCopy", "XdndTypeList", "text/uri-list", "VIMBLE_DROP"};
  Atom values[std::size(names)];
  // XInternAtoms fills values in the order of names, and atoms_ takes them positionally, so names,
  // values and the fields of Atoms must stay aligned.
  XInternAtoms(display_, const_cast<char**>(names), static_cast<int>(std::size(names)), False, values);
  atoms_ = {values[0], values[1], values[2], values[3], values[4],  values[5],
            values[6], values[7], values[8], values[9], values[10], values[11]};
  const Atom version = XDND_VERSION;
  XChangeProperty(display_, window_, atoms_.aware, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&version), 1);

  // Flushing sends the window to the server now rather than at the next pump.
  XMapWindow(display_, window_);
  XFlush(display_);
}

// When the visual has at least 24 bits with the masks red 0xff0000, green 0xff00 and blue 0xff, an
// XImage wraps the cairo pixels directly, so copying needs no conversion. If that image is not 32
// bits per pixel, or was not made, copies go through a cairo Xlib surface of the window instead.
void X11Window::make_back_buffer() {
  free_back_buffer();
  image_ = CImage(frame_->getPixelWidth(), frame_->getPixelHeight());
  if (!image_.valid()) return;
  const auto w = static_cast<unsigned int>(image_.width()), h = static_cast<unsigned int>(image_.height());
  XWindowAttributes info;
  XGetWindowAttributes(display_, window_, &info);
  const Visual* v = info.visual;
  if (info.depth >= 24 && v->red_mask == 0xff0000 && v->green_mask == 0xff00 && v->blue_mask == 0xff) {
    cairo_surface_flush(image_.surface());
    ximage_ = XCreateImage(display_, info.visual, static_cast<unsigned int>(info.depth), ZPixmap, 0,
                           reinterpret_cast<char*>(cairo_image_surface_get_data(image_.surface())),
                           w, h, 32, cairo_image_surface_get_stride(image_.surface()));
  }
  if (ximage_ && ximage_->bits_per_pixel == 32) {
    // cairo's ARGB32 is a 32-bit word in host order; Xlib converts to the server's order.
    ximage_->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    // The GC is made once and kept across rebuilds.
    if (!gc_) gc_ = XCreateGC(display_, window_, 0, nullptr);
  } else {
    if (ximage_) {
      ximage_->data = nullptr;  // the pixels belong to the back buffer
      XDestroyImage(ximage_);
      ximage_ = nullptr;
    }
    window_surface_ = cairo_xlib_surface_create(display_, window_, info.visual, static_cast<int>(w),
                                                static_cast<int>(h));
  }
}

void X11Window::free_back_buffer() {
  if (ximage_) {
    ximage_->data = nullptr;
    XDestroyImage(ximage_);
    ximage_ = nullptr;
  }
  if (window_surface_) cairo_surface_destroy(window_surface_);
  window_surface_ = nullptr;
}

// Errors are ignored, as the host may already have destroyed the window. The back buffer is
// rebuilt at the frame's new size either way.
void X11Window::resize() {
  if (destroyed_ || !window_) return;
  const int w = frame_->getPixelWidth(), h = frame_->getPixelHeight();
  if (w <= 0 || h <= 0) return;
  without_x_errors(display_, [&] {
    XResizeWindow(display_, window_, static_cast<unsigned int>(w), static_cast<unsigned int>(h));
    return true;
  });
  make_back_buffer();
}

// The sync and pump let a queued DestroyNotify set destroyed_, so the window is not destroyed
// twice.
X11Window::~X11Window() {
  // Events still queued may say that the host already destroyed our window.
  if (window_) {
    XSync(display_, False);
    pumpEvents();
  }
  free_back_buffer();
  if (gc_) XFreeGC(display_, gc_);
  for (Cursor c : cursors_)
    if (c) XFreeCursor(display_, c);
  if (window_ && !destroyed_) XDestroyWindow(display_, window_);
  // Closed last, after every resource made on it has been freed.
  XCloseDisplay(display_);
}

// Handles every queued event and returns without waiting for more.
void X11Window::pumpEvents() {
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    handle(event);
  }
}

// The context is closed before the surface is flushed and copied. The returned rectangles are used
// as window pixels.
void X11Window::redraw() {
  std::vector<CRect> rects;
  if (!image_.valid()) return;
  {
    CDrawContext context(image_.surface(), frame_->getScale());
    rects = frame_->drawDirtyRects(&context);
  }
  // After the host destroyed the window, the frame still draws but nothing is copied.
  if (destroyed_ || rects.empty()) return;
  cairo_surface_flush(image_.surface());
  if (ximage_) {
    for (const CRect& r : rects) {
      const int x = static_cast<int>(r.left), y = static_cast<int>(r.top);
      XPutImage(display_, window_, gc_, ximage_, x, y, x, y, static_cast<unsigned int>(r.getWidth()),
                static_cast<unsigned int>(r.getHeight()));
    }
    XFlush(display_);
    return;
  }
  if (!window_surface_) return;
  // SOURCE copies the pixels as they are instead of blending them over the window. All rectangles
  // are filled in one path.
  cairo_t* cr = cairo_create(window_surface_);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, image_.surface(), 0, 0);
  for (const CRect& r : rects) cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(window_surface_);
  XFlush(display_);
}

// Divides by the frame's scale: at 1.5, pixel (30,45) becomes (20,30).
CPoint X11Window::to_frame(int x, int y) const {
  const double scale = frame_->getScale();
  return CPoint(x / scale, y / scale);
}

void X11Window::setCursor(CCursorType cursor) {
  if (destroyed_ || !window_) return;
  // Indexed by CCursorType. The first entry is never used.
  static constexpr unsigned int shapes[] = {0,
                                            XC_watch,
                                            XC_sb_h_double_arrow,
                                            XC_sb_v_double_arrow,
                                            XC_fleur,
                                            XC_bottom_left_corner,
                                            XC_bottom_right_corner,
                                            XC_plus,
                                            XC_X_cursor,
                                            XC_hand2};
  if (cursor == kCursorDefault) {
    XUndefineCursor(display_, window_);
  } else {
    Cursor& c = cursors_[cursor];
    if (!c) c = XCreateFontCursor(display_, shapes[cursor]);
    XDefineCursor(display_, window_, c);
  }
  XFlush(display_);
}

void X11Window::handle(XEvent& event) {
  // Events of other windows on this connection are ignored.
  if (event.xany.window != window_) return;
  switch (event.type) {
    case Expose: {
      const XExposeEvent& e = event.xexpose;
      // Both corners are converted, so the frame invalidates the exposed area in its own
      // coordinates.
      const CPoint from = to_frame(e.x, e.y), to = to_frame(e.x + e.width, e.y + e.height);
      frame_->invalidRect(CRect(from.x, from.y, to.x, to.y));
      break;
    }
    case ButtonPress: button_press(event.xbutton); break;
    case ButtonRelease: {
      const XButtonEvent& e = event.xbutton;
      if (e.button >= 4 && e.button <= 7) break;  // wheel clicks come in pairs; the press counts
      frame_->platformMouseUp(to_frame(e.x, e.y), button_bit(e.button) | button_modifiers(e.state));
      break;
    }
    case MotionNotify: {
      // Only the latest position of a burst matters; a button event after it keeps its place.
      XEvent next;
      while (XPending(display_) > 0) {
        XPeekEvent(display_, &next);
        if (next.type != MotionNotify || next.xany.window != window_) break;
        // Each newer motion replaces event, so e below reads the last position.
        XNextEvent(display_, &event);
      }
      const XMotionEvent& e = event.xmotion;
      frame_->platformMouseMoved(to_frame(e.x, e.y), held_buttons(e.state) | button_modifiers(e.state));
      break;
    }
    case LeaveNotify:
      // Crossings caused by grabs are not reported as the mouse leaving.
      if (event.xcrossing.mode == NotifyNormal) frame_->platformMouseExited();
      break;
    case KeyPress: key(event.xkey, true); break;
    case KeyRelease: key(event.xkey, false); break;
    case ClientMessage: client_message(event.xclient); break;
    case SelectionNotify: selection_notify(event.xselection); break;
    case DestroyNotify: destroyed_ = true; break;
    default: break;
  }
}

// Buttons 4 and 5 scroll vertically by one notch (up positive), 6 and 7 horizontally. Wheel
// presses neither take focus nor count toward double clicks.
void X11Window::button_press(const XButtonEvent& e) {
  const CPoint where = to_frame(e.x, e.y);
  const int32_t modifiers = button_modifiers(e.state);
  switch (e.button) {
    case 4: frame_->platformWheel(where, kMouseWheelAxisY, 1.f, modifiers); return;
    case 5: frame_->platformWheel(where, kMouseWheelAxisY, -1.f, modifiers); return;
    case 6: frame_->platformWheel(where, kMouseWheelAxisX, -1.f, modifiers); return;
    case 7: frame_->platformWheel(where, kMouseWheelAxisX, 1.f, modifiers); return;
    default: break;
  }
  // Keys come to the window that was clicked last (if the host has not hidden it meanwhile).
  without_x_errors(display_, [&] {
    XSetInputFocus(display_, window_, RevertToParent, e.time);
    return true;
  });
  // Pressing at t=1000 at (10,10), then at t=1300 at (12,11), gives a double click. Resetting the
  // button to 0 after one means a third press cannot pair with it, since X buttons start at 1.
  int32_t buttons = button_bit(e.button) | modifiers;
  if (e.button == last_press_button_ && e.time - last_press_time_ <= DOUBLE_CLICK_MS &&
      std::abs(e.x - last_press_x_) <= DOUBLE_CLICK_DISTANCE &&
      std::abs(e.y - last_press_y_) <= DOUBLE_CLICK_DISTANCE) {
    buttons |= kDoubleClick;
    last_press_time_ = 0;  // a third click starts again
    last_press_button_ = 0;
  } else {
    last_press_time_ = e.time;
    last_press_button_ = e.button;
  }
  // The position is stored on every press, paired or not.
  last_press_x_ = e.x;
  last_press_y_ = e.y;
  frame_->platformMouseDown(where, buttons);
}

void X11Window::key(const XKeyEvent& e, bool down) {
  // XLookupString takes a non-const event, so a copy is passed. Only the keysym it finds is used.
  XKeyEvent copy = e;
  char text[16];
  KeySym sym = NoSymbol;
  XLookupString(&copy, text, sizeof(text), &sym, nullptr);
  VstKeyCode code;
  code.virt = virtual_key(sym);
  code.character = key_character(sym);  // keypad digits and space carry both
  code.modifier = key_modifiers(e.state);
  // Keys with neither a virtual key nor a character are not delivered.
  if (!code.virt && !code.character) return;
  if (down)
    frame_->platformKeyDown(code);
  else
    frame_->platformKeyUp(code);
}

// The position is the one from the last XdndPosition.
DragEventData X11Window::drag_data(IDataPackage* package) const {
  DragEventData data;
  data.drag = package;
  data.pos = drag_pos_;
  return data;
}

void X11Window::send_to_source(Atom type, long l1, long l2, long l3, long l4) {
  if (!drag_source_) return;
  XEvent reply{};
  reply.xclient.type = ClientMessage;
  reply.xclient.display = display_;
  reply.xclient.window = drag_source_;
  reply.xclient.message_type = type;
  reply.xclient.format = 32;
  // The first long names our window, as XDND replies carry the target.
  reply.xclient.data.l[0] = static_cast<long>(window_);
  reply.xclient.data.l[1] = l1;
  reply.xclient.data.l[2] = l2;
  reply.xclient.data.l[3] = l3;
  reply.xclient.data.l[4] = l4;
  // The source may have gone (its program ended in the middle of the drag).
  without_x_errors(display_, [&] { return XSendEvent(display_, drag_source_, False, NoEventMask, &reply) != 0; });
}

void X11Window::client_message(const XClientMessageEvent& e) {
  const auto source = static_cast<Window>(e.data.l[0]);
  if (e.message_type == atoms_.enter) {
    // A new XdndEnter discards all state of any earlier drag.
    drag_source_ = source;
    drag_entered_ = false;
    drag_accepted_ = false;
    drag_has_uris_ = false;
    if (e.data.l[1] & 1) {
      // More than three types: the full list is a property of the source window.
      Atom type;
      int format;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      const bool read = without_x_errors(display_, [&] {
        // Reads up to 1024 atoms of the source's type list. A source that vanished gives no list,
        // so the drag is refused.
        return XGetWindowProperty(display_, source, atoms_.type_list, 0, 1024, False, XA_ATOM, &type,
                                  &format, &count, &after, &data) == Success;
      });
      if (read && data) {
        const auto* types = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i)
          if (types[i] == atoms_.uri_list) drag_has_uris_ = true;
        XFree(data);
      }
    } else {
      // Otherwise the types sit in the message's last three longs.
      for (int i = 2; i <= 4; ++i)
        if (static_cast<Atom>(e.data.l[i]) == atoms_.uri_list) drag_has_uris_ = true;
    }
  } else if (e.message_type == atoms_.position) {
    if (source != drag_source_) return;
    // The root position packs x in the high 16 bits and y in the low ones. The int16_t cast keeps
    // negative positions: 0x006400c8 gives (100,200).
    const int root_x = static_cast<int16_t>((e.data.l[2] >> 16) & 0xffff);
    const int root_y = static_cast<int16_t>(e.data.l[2] & 0xffff);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display_, DefaultRootWindow(display_), window_, root_x, root_y, &x, &y,
                          &child);
    drag_pos_ = to_frame(x, y);
    DragOperation operation = NO_DROP;
    // Drags without text/uri-list never reach the frame. The frame hears of the drag at the first
    // position, when a position is known. While hovering it gets an empty package, since data is
    // fetched only at the drop.
    if (drag_has_uris_) {
      if (!drag_entered_) {
        drag_entered_ = true;
        operation = frame_->platformDragEnter(drag_data(&empty_package_));
      } else {
        operation = frame_->platformDragMove(drag_data(&empty_package_));
      }
    }
    drag_accepted_ = operation != NO_DROP;
    // Bit 0 accepts. Bit 1 with an empty rectangle asks for a position message on every move. The
    // copy action is named only when accepting.
    send_to_source(atoms_.status, (drag_accepted_ ? 1 : 0) | 2, 0, 0,
                   drag_accepted_ ? static_cast<long>(atoms_.action_copy) : 0);
  } else if (e.message_type == atoms_.leave) {
    if (source != drag_source_) return;
    if (drag_entered_) frame_->platformDragLeave(drag_data(&empty_package_));
    drag_source_ = 0;
    drag_entered_ = false;
  } else if (e.message_type == atoms_.drop) {
    if (source != drag_source_) return;
    // A refused drop fetches no data and is finished at once.
    if (!drag_accepted_) {
      if (drag_entered_) frame_->platformDragLeave(drag_data(&empty_package_));
      finish_drop(false);
      return;
    }
    // The data arrives as a SelectionNotify.
    XConvertSelection(display_, atoms_.selection, atoms_.uri_list, atoms_.property, window_,
                      static_cast<Time>(e.data.l[2]));
    XFlush(display_);
  }
}

void X11Window::selection_notify(const XSelectionEvent& e) {
  // Ignored when no drag is in progress, for example after an XdndLeave.
  if (e.selection != atoms_.selection || !drag_source_) return;
  DataPackage package;
  if (e.property != None) {
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads up to 1 << 20 longs and deletes the property. Only 8-bit data is parsed. A property of
    // None, meaning the conversion failed, leaves the package empty.
    if (XGetWindowProperty(display_, window_, atoms_.property, 0, 1 << 20, True, AnyPropertyType,
                           &type, &format, &count, &after, &data) == Success &&
        data) {
      if (format == 8) parse_uri_list(std::string_view(reinterpret_cast<char*>(data), count), package);
      XFree(data);
    }
  }
  const bool accepted = package.getCount() > 0 && frame_->platformDrop(drag_data(&package));
  // An empty package is never offered. The frame gets a leave instead when it had seen the drag
  // enter.
  if (package.getCount() == 0 && drag_entered_) frame_->platformDragLeave(drag_data(&package));
  finish_drop(accepted);
}

void X11Window::finish_drop(bool accepted) {
  // The source is told whether the drop was taken. The cleared state makes later messages from
  // that source ignored until a new XdndEnter.
  send_to_source(atoms_.finished, accepted ? 1 : 0, accepted ? static_cast<long>(atoms_.action_copy) : 0,
                 0, 0);
  drag_source_ = 0;
  drag_entered_ = false;
  drag_accepted_ = false;
}

}  // namespace

// Uses a connection of its own, closed before returning on every path once opened.
double display_dpi() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  double dpi = 0;
  // The resources the desktop loaded into the server (xrdb), as the connection saw them open.
  if (const char* resources = XResourceManagerString(display)) {
    XrmInitialize();
    if (XrmDatabase database = XrmGetStringDatabase(resources)) {
      char* type = nullptr;
      XrmValue value{};
      if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        char* end = nullptr;
        const double parsed = std::strtod(value.addr, &end);
        // Text that is not a number, or that is not finite or positive, leaves 0: "144" gives 144.
        if (end != value.addr && std::isfinite(parsed) && parsed > 0) dpi = parsed;
      }
      XrmDestroyDatabase(database);
    }
  }
  XCloseDisplay(display);
  return dpi;
}

// A zero parent, an unreachable display or a parent window that cannot be queried gives null. The
// display is closed on each of those paths.
std::unique_ptr<IPlatformWindow> create_x11_window(CFrame* frame, unsigned long parent) {
  if (!parent) return nullptr;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  XWindowAttributes attributes;
  if (!without_x_errors(display, [&] {
        return XGetWindowAttributes(display, static_cast<Window>(parent), &attributes) != 0;
      })) {
    XCloseDisplay(display);
    return nullptr;
  }
  auto window = std::make_unique<X11Window>(frame, display, static_cast<Window>(parent));
  // From construction on, the window owns the display, so dropping an invalid one closes it.
  if (!window->valid()) return nullptr;
  return window;
}

}  // namespace ui
