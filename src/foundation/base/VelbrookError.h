/*
 * Carries a case and a message. The case doubles as the numeric code used in reports. The message
 * serves both as errorDescription and, in UTF-8, as the what() text.
 */
#pragma once

#include "foundation/base/DescribedError.h"

#include <QByteArray>
#include <QString>

#include <exception>

namespace velbrook {

// The program's general error: a case and the user-facing message, shown unchanged.
class VelbrookError : public std::exception, public DescribedError {
public:
    // The order is fixed: a case's position is its code when reported.
    enum class Case { configuration, authentication, authorization, validation, network, server, storage, upload };

    VelbrookError(Case errorCase, QString message);

    static VelbrookError configuration(QString message) { return {Case::configuration, std::move(message)}; }
    static VelbrookError authentication(QString message) { return {Case::authentication, std::move(message)}; }
    static VelbrookError authorization(QString message) { return {Case::authorization, std::move(message)}; }
    static VelbrookError validation(QString message) { return {Case::validation, std::move(message)}; }
    static VelbrookError network(QString message) { return {Case::network, std::move(message)}; }
    static VelbrookError server(QString message) { return {Case::server, std::move(message)}; }
    static VelbrookError storage(QString message) { return {Case::storage, std::move(message)}; }
    static VelbrookError upload(QString message) { return {Case::upload, std::move(message)}; }

    Case errorCase() const { return m_case; }
    const QString &message() const { return m_message; }
    QString errorDescription() const override { return m_message; }
    // The case's position in the enum: configuration gives 0, network gives 4 and upload gives 7.
    int code() const { return static_cast<int>(m_case); }
    static QString domain() { return QStringLiteral("Velbrook.VelbrookError"); }

    // The pointer stays valid only while this error lives.
    const char *what() const noexcept override { return m_utf8.constData(); }

    // The UTF-8 copy is left out of the comparison because it follows from the message.
    bool operator==(const VelbrookError &other) const
    {
        return m_case == other.m_case && m_message == other.m_message;
    }

private:
    Case m_case;
    QString m_message;
    // Declared after m_message, so the constructor's initializer can read the message already
    // moved in.
    QByteArray m_utf8;
};

} // namespace velbrook
