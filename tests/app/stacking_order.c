/* Prints the root window's children from the top of the stack down, one window id (hex) a line:
 * without a window manager these are the applications' own windows, so the order shows which one
 * was raised last.
 * usage: stacking_order */
#include <X11/Xlib.h>
#include <stdio.h>

int main(void) {
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "stacking_order: cannot open the display\n");
        return 1;
    }
    Window root = 0, parent = 0, *children = NULL;
    unsigned int n = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &n)) {
        XCloseDisplay(display);
        return 1;
    }
    /* XQueryTree lists the children bottom-most first. */
    for (unsigned int i = n; i > 0; --i)
        printf("0x%lx\n", (unsigned long)children[i - 1]);
    if (children)
        XFree(children);
    XCloseDisplay(display);
    return 0;
}
