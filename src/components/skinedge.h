#pragma once

class QImage;
class QRect;

// The inner right edge of a plain plate in a picture, as a label drawn on
// it sees it: the last column, from box's left edge rightwards and at most
// limit, in which each row of box still has (within the few steps of a
// dithered picture) the colour it has at box's left edge. A bevel, a frame
// or the next plate ends the run. The box is clipped
// to the picture; limit itself when the picture shows nothing there.
int plainRunRight(const QImage &picture, const QRect &box, int limit);
