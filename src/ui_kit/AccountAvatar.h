#pragma once

#include <QImage>
#include <QUrl>
#include <QWidget>

#include <optional>

namespace velbrook {

class AvatarPictureLoader;

// A person's picture in a circle of `side` pixels, or until it has loaded (and when it
// cannot be loaded), their initials on a plain disc.
class AccountAvatar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountAvatar)

public:
    // Without `pictures` the avatar always shows the initials.
    AccountAvatar(AvatarPictureLoader *pictures, int side, QWidget *parent = nullptr);

    void setPerson(const QString &name, const std::optional<QUrl> &picture);
    QString name() const { return m_name; }
    bool showsPicture() const { return !m_picture.isNull(); }

    // The first character as a reader sees it (an emoji, a letter with its accent) of each
    // of the first two words, words being split at spaces (U+0020) only, upper-cased.
    static QString initials(const QString &name);
    // What the disc shows: the initials, or "VB" when the name gives none.
    static QString placeholderText(const QString &name);
    static qreal initialsPixelSize(qreal side);
    QFont initialsFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void pictureFinished(const QUrl &url);
    QImage roundPicture(int pixels) const;

    AvatarPictureLoader *m_pictures;
    int m_side;
    QString m_name;
    std::optional<QUrl> m_url;
    QImage m_picture;
};

} // namespace velbrook
