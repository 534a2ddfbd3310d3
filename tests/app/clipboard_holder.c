/* A clipboard holder that misbehaves on purpose, for the real-window checks. It takes the
 * CLIPBOARD selection, prints "ready", and answers every request for UTF8_STRING in its mode:
 *   slow TEXT [MS] hands TEXT over after MS milliseconds (1900 unless given), one request at a time;
 *                 prints "request" as each comes
 *   late-notice TEXT [MS]  writes TEXT into the asking window's property at once, and tells it so
 *                 only MS milliseconds later (1900 unless given), one request at a time; prints
 *                 "request" as each comes
 *   empty         hands over an empty text
 *   destroy       destroys the asking program's window instead of answering
 *   incr BYTES    announces a transfer in parts with an announcement BYTES long whose first unit
 *                 claims BYTES, then sends no part; prints how long the server took to take it
 * It runs until it is killed or loses the selection.
 * usage: clipboard_holder MODE [ARG [MS]] */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static int ignore_errors(Display *d, XErrorEvent *e) {
    (void)d;
    (void)e;
    return 0;
}

static void answer(Display *d, const XSelectionRequestEvent *req, Atom property) {
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.xselection.type = SelectionNotify;
    ev.xselection.requestor = req->requestor;
    ev.xselection.selection = req->selection;
    ev.xselection.target = req->target;
    ev.xselection.property = property;
    ev.xselection.time = req->time;
    XSendEvent(d, req->requestor, False, NoEventMask, &ev);
    XFlush(d);
}

/* An INCR announcement `bytes` long (rounded down to whole units), written in slices so that
 * this program never holds more than a few megabytes. */
static void announce(Display *d, Window w, Atom property, Atom incr, long bytes) {
    enum { kSlice = 3 << 20 };
    long *units = calloc(kSlice, sizeof *units);
    if (!units) exit(1);
    const long total = bytes / 4;
    units[0] = bytes;
    XChangeProperty(d, w, property, incr, 32, PropModeReplace, (unsigned char *)units, 1);
    units[0] = 0;
    for (long done = 1; done < total;) {
        const long n = total - done < kSlice ? total - done : kSlice;
        XChangeProperty(d, w, property, incr, 32, PropModeAppend, (unsigned char *)units, (int)n);
        done += n;
    }
    free(units);
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: clipboard_holder MODE [ARG [MS]]\n");
        return 2;
    }
    const char *mode = argv[1];
    const char *arg = argc > 2 ? argv[2] : "";
    const long delay_ms = argc > 3 ? atol(argv[3]) : 1900;
    Display *d = XOpenDisplay(NULL);
    if (!d) return 1;
    /* The asking program's window may be gone by the time we write to it. */
    XSetErrorHandler(ignore_errors);
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom incr = XInternAtom(d, "INCR", False);
    XSetSelectionOwner(d, clipboard, w, CurrentTime);
    XSync(d, False);
    if (XGetSelectionOwner(d, clipboard) != w) return 1;
    printf("ready\n");
    fflush(stdout);
    for (;;) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == SelectionClear) return 0;
        if (ev.type != SelectionRequest) continue;
        const XSelectionRequestEvent req = ev.xselectionrequest;
        if (req.target != utf8 || req.property == None) {
            answer(d, &req, None);
            continue;
        }
        if (strcmp(mode, "slow") == 0) {
            printf("request\n");
            fflush(stdout);
            const struct timespec pause = {delay_ms / 1000, (delay_ms % 1000) * 1000000};
            nanosleep(&pause, NULL);
            XChangeProperty(d, req.requestor, req.property, utf8, 8, PropModeReplace,
                            (const unsigned char *)arg, (int)strlen(arg));
            answer(d, &req, req.property);
        } else if (strcmp(mode, "late-notice") == 0) {
            printf("request\n");
            fflush(stdout);
            XChangeProperty(d, req.requestor, req.property, utf8, 8, PropModeReplace,
                            (const unsigned char *)arg, (int)strlen(arg));
            XSync(d, False);
            const struct timespec pause = {delay_ms / 1000, (delay_ms % 1000) * 1000000};
            nanosleep(&pause, NULL);
            answer(d, &req, req.property);
        } else if (strcmp(mode, "empty") == 0) {
            XChangeProperty(d, req.requestor, req.property, utf8, 8, PropModeReplace,
                            (const unsigned char *)"", 0);
            answer(d, &req, req.property);
        } else if (strcmp(mode, "destroy") == 0) {
            XDestroyWindow(d, req.requestor);
            XSync(d, False);
            answer(d, &req, req.property);
        } else if (strcmp(mode, "incr") == 0) {
            struct timespec from, to;
            clock_gettime(CLOCK_MONOTONIC, &from);
            announce(d, req.requestor, req.property, incr, atol(arg));
            XSync(d, False);
            clock_gettime(CLOCK_MONOTONIC, &to);
            answer(d, &req, req.property);
            printf("announced in %ld ms\n",
                   (to.tv_sec - from.tv_sec) * 1000 + (to.tv_nsec - from.tv_nsec) / 1000000);
            fflush(stdout);
        }
        XSync(d, False);
    }
}
