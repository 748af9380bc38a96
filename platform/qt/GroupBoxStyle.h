#pragma once
// How a dialog's group box is drawn: the frame's top line runs through the middle of the
// title, and the title sits on that line a character in from the left edge, all inside the
// group's rectangle. (Qt's own styles put the title above the frame and push the frame down,
// so the frame would cross the controls a template places just below its top edge.) The
// places come from the style's group-box subcontrols, so whoever asks the style where the
// frame and the title are gets what is drawn.

class QStyle;

// The style for group boxes, one for the application; it draws everything else as the
// application's style does.
QStyle* GroupBoxStyle();
