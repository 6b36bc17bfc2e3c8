#pragma once

#include <QColor>
#include <QLabel>
#include <QRect>
#include <QUrl>

#include <functional>

class QMenu;

// A label that works as a hyperlink: blue, underlined, the hand pointer.
// While the left button is held down on it the caption turns ActiveColor; a
// left release inside it opens URL (or, when URL is blank, the caption).
// Its context menu has one item, "Copy", which puts the caption on the
// clipboard. The link is its text, not the whole box: the pointer turns to
// the hand, and presses and the menu are taken, only over the text.
//
// Only web and mail addresses are opened (http, https, mailto, after the
// surrounding blanks are trimmed): whatever else a caption says is never
// handed to the desktop, which could run it as a program or open it as a
// local file.
class TUrlLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString URL READ URL WRITE setURL)
    Q_PROPERTY(QColor ActiveColor READ ActiveColor WRITE setActiveColor)

public:
    // Opens a link with the desktop; true when it was handed over.
    using Opener = std::function<bool(const QUrl &)>;

    explicit TUrlLabel(QWidget *parent = nullptr);
    ~TUrlLabel() override;

    QString URL() const { return m_url; }
    void setURL(const QString &url) { m_url = url; }
    QColor ActiveColor() const { return m_activeColor; }
    void setActiveColor(const QColor &color) { m_activeColor = color; }

    // What a click opens: URL when it is not blank, else the caption.
    QString target() const;
    // The target as a link that may be opened; invalid when it may not.
    static QUrl openableUrl(const QString &target);

    // Where the caption is drawn, in the label's coordinates.
    QRect textRect() const;

    // The label's "Copy" menu.
    QMenu *popupMenu() const { return m_menu; }
    void CopyCaption();
    // The click: fires clicked(), then opens the target.
    void Click();

    // Replaces how links are opened for every label (tests record them).
    // Returns the opener that was installed; an empty one restores the
    // desktop's.
    static Opener setOpener(Opener opener);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void setFontColor(const QColor &color);
    QColor fontColor() const;

    QString m_url;
    QColor m_activeColor;
    QColor m_savedColor;
    bool m_pressed = false;
    QMenu *m_menu = nullptr;
};
