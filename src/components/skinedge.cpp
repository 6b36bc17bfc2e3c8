#include "components/skinedge.h"

#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstdlib>

namespace {

// The pictures are dithered: a plate's neighbouring pixels differ by a few
// steps of each channel, a bevel or frame by far more.
bool samePlate(QRgb a, QRgb b)
{
    constexpr int tolerance = 32;
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

int plainRunRight(const QImage &picture, const QRect &box, int limit)
{
    const QRect rows = box.intersected(picture.rect());
    if (rows.isEmpty())
        return limit;
    int right = std::min(limit, picture.width() - 1);
    for (int y = rows.top(); y <= rows.bottom(); ++y) {
        const QRgb plate = picture.pixel(rows.left(), y);
        int x = rows.left();
        while (x < right && samePlate(picture.pixel(x + 1, y), plate))
            ++x;
        right = x;
    }
    return right;
}
