/* A clipboard owner that never answers: it takes CLIPBOARD and lets every request wait, as a
 * frozen or very slow program does. It ends when another program takes the clipboard, or
 * after the seconds given (default 60).
 *
 *   hung_owner [seconds]       prints "owned" once it holds the clipboard */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/select.h>
#include <time.h>

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? atoi(argv[1]) : 60;
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "hung_owner: no X display\n");
        return 1;
    }
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    if (XGetSelectionOwner(display, clipboard) != window) {
        fprintf(stderr, "hung_owner: could not take the clipboard\n");
        return 1;
    }
    printf("owned\n");
    fflush(stdout);
    const time_t end = time(NULL) + seconds;
    const int fd = ConnectionNumber(display);
    while (time(NULL) < end) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionClear) {
                return 0;
            }
            /* A SelectionRequest is never answered. */
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        struct timeval wait = {1, 0};
        select(fd + 1, &readable, NULL, NULL, &wait);
    }
    return 0;
}
