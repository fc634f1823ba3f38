#pragma once

#include "foundation/api/OAuthProvider.h"

#include <QPushButton>

namespace velbrook {

// "Continue with Google in Velbrook": a web sign-in that the app runs, with the
// provider's mark in front and the open-in-app symbol at the end.
class ProviderButton final : public QPushButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProviderButton)

public:
    explicit ProviderButton(OAuthProvider provider, QWidget *parent = nullptr);

    OAuthProvider provider() const { return m_provider; }
    static QString title(OAuthProvider provider);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    OAuthProvider m_provider;
};

} // namespace velbrook
