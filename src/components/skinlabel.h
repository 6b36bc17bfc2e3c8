#pragma once

#include "components/winfont.h"

#include <QLabel>
#include <QString>
#include <QStringList>

// A label drawn straight onto the window's skin (no background of its own),
// as the old designs used them for titles, menu names and links. It also
// serves as a picture control: set a pixmap instead of a caption.
//
// caption is the text as designed: "&" marks the accelerator letter and is
// not shown ("&&" shows one "&"). A left-button release inside the label,
// after a left press on it, emits clicked(); the right button does nothing
// (no context menu). With trackMouse set, every mouse move over it emits
// mouseMoved(), also without a button held. With autoSize set the label
// keeps the size of its text, as designed labels without a fixed size did.
// With a fit width, the label never takes more room than that: a text too
// wide for it takes the font's narrower cut, then ends in an ellipsis
// (winfont::fitText); caption() and fullText() keep the whole text. A
// figure (setFigure) is never cut: it takes a larger unit or, a count, a
// smaller size.
class SkinLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(bool autoSize READ autoSize WRITE setAutoSize)
    Q_PROPERTY(bool trackMouse READ trackMouse WRITE setTrackMouse)

public:
    explicit SkinLabel(QWidget *parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    // Shows a text as it is, without accelerator marks (status texts, paths,
    // figures); an auto-sized label keeps fitting it. Hides QLabel::setText,
    // which knows nothing of the label's size.
    void setText(const QString &text);

    // Shows a figure, never cut: the first of its spellings that fits the
    // fit width (winfont::fitFigure), the first one whole in the tooltip
    // when another is shown. fullText() is the first spelling.
    void setFigure(const QStringList &spellings);

    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool on);

    // The widest the label may be, for texts set at run time; 0: no limit.
    int fitWidth() const { return m_fitWidth; }
    void setFitWidth(int width);
    // The text as set, before any fitting cut it.
    QString fullText() const { return shownText(m_caption); }

    bool trackMouse() const { return hasMouseTracking(); }
    void setTrackMouse(bool on) { setMouseTracking(on); }

    // The caption without its accelerator marks, as it is shown.
    static QString shownText(const QString &caption);

signals:
    void clicked();
    void mouseMoved();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fitToText();
    void showFitted(const QString &shown);
    winfont::FittedText fitInto(const QString &shown, int room);

    QString m_caption;
    QStringList m_spellings;  // of the figure shown; empty for a text
    int m_figurePixels = 0;   // the font's own size, once a figure shrank it
    bool m_figureTip = false; // the tooltip is the figure's, not the owner's
    bool m_autoSize = false;
    int m_fitWidth = 0;
    bool m_fitting = false;
    bool m_pressed = false;
};
