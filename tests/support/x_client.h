// What other X clients do to an editor window in the window tests: fake input through XTest, and
// a file manager dragging a text/uri-list onto the window through XDND.
//
// Include it after every other header: Xlib's macros (None, Status, Bool) clash with them.
#pragma once

#include <dlfcn.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <X11/Xlib.h>

// The XTest calls, from the library loaded at run time (the plug-in itself never needs it).
struct XTest {
  int (*motion)(Display*, int screen, int x, int y, unsigned long delay) = nullptr;
  int (*button)(Display*, unsigned int button, int is_press, unsigned long delay) = nullptr;
  int (*key)(Display*, unsigned int keycode, int is_press, unsigned long delay) = nullptr;

  static const XTest& get() {
    static const XTest functions = [] {
      XTest f;
      if (void* library = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL)) {
        f.motion = reinterpret_cast<decltype(f.motion)>(dlsym(library, "XTestFakeMotionEvent"));
        f.button = reinterpret_cast<decltype(f.button)>(dlsym(library, "XTestFakeButtonEvent"));
        f.key = reinterpret_cast<decltype(f.key)>(dlsym(library, "XTestFakeKeyEvent"));
      }
      return f;
    }();
    return functions;
  }
  bool available() const { return motion && button && key; }
};

// The target's answers to a drop; a message that never came is all zero.
struct XdndAnswers {
  XClientMessageEvent status{};
  XClientMessageEvent finished{};
};

// Another client, on a connection of its own, drags uri_list onto target at (x, y) in the
// target's coordinates and drops it: enter, position, drop, handing over the text when the
// target asks for it. idle() runs between polls (the host's editor idle); each answer is awaited
// for about a second.
inline XdndAnswers xdnd_drop(Window target, int x, int y, const std::string& uri_list,
                             const std::function<void()>& idle) {
  XdndAnswers answers;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return answers;
  const Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  auto atom = [&](const char* name) { return XInternAtom(display, name, False); };
  XSetSelectionOwner(display, atom("XdndSelection"), source, CurrentTime);
  auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = atom(type);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(source);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &e);
    XFlush(display);
  };
  auto await = [&](const char* type, XClientMessageEvent& answer) {
    const Atom wanted = atom(type);
    for (int round = 0; round < 500; ++round) {
      idle();
      XSync(display, False);
      while (XPending(display)) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == SelectionRequest) {
          const XSelectionRequestEvent& r = e.xselectionrequest;
          XChangeProperty(display, r.requestor, r.property, r.target, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(uri_list.data()),
                          static_cast<int>(uri_list.size()));
          XEvent reply{};
          reply.xselection.type = SelectionNotify;
          reply.xselection.requestor = r.requestor;
          reply.xselection.selection = r.selection;
          reply.xselection.target = r.target;
          reply.xselection.property = r.property;
          reply.xselection.time = r.time;
          XSendEvent(display, r.requestor, False, NoEventMask, &reply);
          XFlush(display);
        } else if (e.type == ClientMessage && e.xclient.message_type == wanted) {
          answer = e.xclient;
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };
  int root_x = 0, root_y = 0;
  Window child;
  XTranslateCoordinates(display, target, DefaultRootWindow(display), x, y, &root_x, &root_y, &child);
  send("XdndEnter", 5L << 24, static_cast<long>(atom("text/uri-list")), 0, 0);
  send("XdndPosition", 0, (static_cast<long>(root_x) << 16) | root_y, CurrentTime,
       static_cast<long>(atom("XdndActionCopy")));
  await("XdndStatus", answers.status);
  send("XdndDrop", 0, CurrentTime, 0, 0);
  await("XdndFinished", answers.finished);
  XDestroyWindow(display, source);
  XCloseDisplay(display);
  return answers;
}
