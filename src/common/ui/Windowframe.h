#pragma once
// A top-level window's place on the desktop, kept as its outer rectangle: the
// frame the window manager draws (title bar and borders) included. Qt moves a
// top-level window by its frame but sizes it by its client area, and the
// frame's size is known only once the window manager has framed the window;
// storing one and restoring the other makes a window creep at every reopen.
#include <QMargins>
#include <QRect>

class QWidget;

namespace Gui {

// The window's outer rectangle on the desktop (its client area where no
// window manager frames it).
QRect OuterRect(const QWidget& window);

// Places window so that its outer rectangle is outer, moved and cut to fit
// the work area of the screen that holds most of it. Before the window is
// framed the frame's size is taken from another framed window of the program;
// once the window manager has framed the window, its size is corrected.
void PlaceOuterRect(QWidget& window, const QRect& outer);

// The frame the window manager gives window, or, while it is not framed yet,
// the frame of another framed window of the program (none where no window
// is framed).
QMargins ExpectedFrameMargins(const QWidget& window);

// Centres window, frame included, on the work area of its screen, kept
// inside it (a taller window keeps its top on the area's top).
void CentreOnWorkArea(QWidget& window);

// outer moved, and cut where it is larger, to lie wholly inside area.
QRect FitInside(const QRect& outer, const QRect& area);

// The work area of the screen that holds most of rect (the primary screen's
// when none does).
QRect WorkAreaFor(const QRect& rect);

// Where a hint of this size goes near the pointer at cursor (global
// coordinates): above it, or below it when there is no room above, never
// under the pointer itself, and wholly inside the screen's work area.
QRect HintRectNearPointer(QSize size, QPoint cursor, const QRect& area);

} // namespace Gui
