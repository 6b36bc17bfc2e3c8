#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QString>

// A speed button in the old style: flat (a frame appears only under the
// mouse or while pressed), with a glyph that has a normal and a disabled
// image, and an optional caption below the glyph.
//
// It emits clicked() for a user's click only. A click that the program
// performs must call the handler itself, which then also runs while the
// button is disabled.
class SpeedButton : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(QString glyphName READ glyphName WRITE setGlyphName)
    Q_PROPERTY(QString disabledGlyphName READ disabledGlyphName WRITE setDisabledGlyphName)
    Q_PROPERTY(bool flat READ isFlat WRITE setFlat)

public:
    explicit SpeedButton(QWidget *parent = nullptr);

    // Glyphs by resource name (":/art/glyph-search.png").
    QString glyphName() const { return m_glyphName; }
    void setGlyphName(const QString &name);
    QString disabledGlyphName() const { return m_disabledName; }
    void setDisabledGlyphName(const QString &name);

    QPixmap glyph() const { return m_glyph; }
    QPixmap disabledGlyph() const { return m_disabled; }
    // What the button shows in its current state.
    QPixmap shownGlyph() const;

    // Takes over both images of another button (the scan button swaps in
    // the pictures that hidden holder buttons carry).
    void assignGlyph(const SpeedButton *other);

    bool isFlat() const { return m_flat; }
    void setFlat(bool flat);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString m_glyphName;
    QString m_disabledName;
    QPixmap m_glyph;
    QPixmap m_disabled;
    bool m_flat = true;
    bool m_hot = false;
};
