#pragma once

#include <QPoint>
#include <QStringList>

// Names of the program's pictures in the resources (":/art/..."), drawn at
// build time by purlox-artgen. Two-state glyphs come as two files: the
// normal image "<name>.png" and the disabled one "<name>-disabled.png".
namespace art {

inline constexpr char kSkin[] = ":/art/skin.png";             // 732 x 595
inline constexpr char kMinimize[] = ":/art/sys-minimize.png"; // 29 x 31
inline constexpr char kMinimizeHot[] = ":/art/sys-minimize-hot.png";
inline constexpr char kClose[] = ":/art/sys-close.png"; // 31 x 31
inline constexpr char kCloseHot[] = ":/art/sys-close-hot.png";
inline constexpr char kGlyphSearch[] = ":/art/glyph-search.png"; // 45 x 45 each
inline constexpr char kGlyphSearchDisabled[] = ":/art/glyph-search-disabled.png";
inline constexpr char kGlyphStop[] = ":/art/glyph-stop.png";
inline constexpr char kGlyphStopDisabled[] = ":/art/glyph-stop-disabled.png";
inline constexpr char kGlyphSelectAll[] = ":/art/glyph-selectall.png";
inline constexpr char kGlyphSelectAllDisabled[] = ":/art/glyph-selectall-disabled.png";
inline constexpr char kGlyphDelete[] = ":/art/glyph-delete.png";
inline constexpr char kGlyphDeleteDisabled[] = ":/art/glyph-delete-disabled.png";
inline constexpr char kGlyphAbout[] = ":/art/glyph-about.png";
inline constexpr char kGlyphExit[] = ":/art/glyph-exit.png";
inline constexpr char kGlyphOk[] = ":/art/glyph-ok.png";      // 16 x 16
inline constexpr char kDecoration[] = ":/art/decoration.png"; // 195 x 99
inline constexpr char kSplash[] = ":/art/splash.png";         // 464 x 250
inline constexpr char kAbout[] = ":/art/about.png";           // 232 x 125
inline constexpr char kIcon[] = ":/art/icon.png";             // 64 x 64
inline constexpr char kHand[] = ":/art/hand.png";             // 32 x 32
// the pixel of the hand picture that points: the tip of the index finger
inline constexpr QPoint kHandHotSpot{9, 1};

} // namespace art
