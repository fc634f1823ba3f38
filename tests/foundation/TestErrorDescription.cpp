/*
 * Feeds one thrown error of each kind through describe() in both GeneralFailures modes and checks
 * the text shown. Rows added through `same` expect identical text in both modes. The other rows
 * show errors that keep their own wording only under ownWords and get the fallback otherwise. The
 * last tests cover describe() with no fallback argument and holds<T>.
 */
#include "client/APIRequestError.h"
#include "client/MacMfaRequired.h"
#include "client/MacSessionExpired.h"
#include "foundation/base/CancellationToken.h"
#include "foundation/base/ErrorDescription.h"
#include "foundation/base/Holds.h"
#include "foundation/base/HttpExchange.h"
#include "foundation/base/JSONCoding.h"
#include "foundation/base/VelbrookError.h"
#include "upload/TUSUploadError.h"

#include <QTest>

#include <cerrno>
#include <system_error>

// Registered so a std::exception_ptr can be a QTest data column.
Q_DECLARE_METATYPE(std::exception_ptr)

using namespace velbrook;

namespace {

// A distinct text, so every row can tell when describe() chose the fallback.
const QString fallback = QStringLiteral("Fallback.");

} // namespace

// Every error type of the program through the one rule, in both treatments of general
// failures: what the app model shows (own words) and what the upload processor shows
// (its fallback).
class TestErrorDescription : public QObject {
    Q_OBJECT

private slots:
    void describesEachError_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("inOwnWords");
        QTest::addColumn<QString>("withFallback");

        // Adds a row expecting the same text in both modes.
        const auto same = [](const char *name, std::exception_ptr error, const QString &text) {
            QTest::newRow(name) << error << text << text;
        };
        same("program's own", std::make_exception_ptr(VelbrookError::network(QStringLiteral("Offline."))),
             QStringLiteral("Offline."));
        same("second factor", std::make_exception_ptr(MacMfaRequired()), MacMfaRequired::description());
        same("expired session", std::make_exception_ptr(MacSessionExpired()),
             MacSessionExpired::description());
        same("upload protocol", std::make_exception_ptr(TUSUploadError::offsetMismatch()),
             TUSUploadError::offsetMismatch().message());

        // Under ownWords the decode error gets a fixed sentence, and its message, which contains
        // an address, is not shown.
        QTest::newRow("undecodable saved state")
            << std::make_exception_ptr(JSONDecodingError(QStringLiteral("token at https://x.test/?key=1")))
            << QStringLiteral("Velbrook’s saved state could not be read.") << fallback;
        QTest::newRow("cancellation") << std::make_exception_ptr(CancellationError())
                                      << QStringLiteral("The operation was cancelled.") << fallback;
        // what() of a system_error includes the given text along with the category's message;
        // ownWords shows it converted from the local 8-bit encoding.
        const std::system_error fileFailure(ENOSPC, std::generic_category(),
                                            "Could not write the state file");
        QTest::newRow("file system") << std::make_exception_ptr(fileFailure)
                                     << QString::fromLocal8Bit(fileFailure.what()) << fallback;

        same("transport failure",
             std::make_exception_ptr(HttpTransportError(HttpTransportError::Kind::timedOut,
                                                        QNetworkReply::OperationCanceledError)),
             fallback);
        same("refused access token", std::make_exception_ptr(APIRequestError::unauthorized()), fallback);
        same("unwritable number", std::make_exception_ptr(JSONEncodingError(QStringLiteral("NaN"))),
             fallback);
        // A foreign exception is never shown, even under ownWords, since its message may carry
        // addresses or secrets.
        same("foreign error naming an address",
             std::make_exception_ptr(std::runtime_error("GET https://x.test/?token=secret failed")),
             fallback);
        // A non-exception payload and a null pointer both end up with the fallback.
        same("not an exception", std::make_exception_ptr(42), fallback);
        same("nothing", std::exception_ptr(), fallback);
    }

    void describesEachError()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, inOwnWords);
        QFETCH(QString, withFallback);
        QCOMPARE(describe(error, fallback, GeneralFailures::ownWords), inOwnWords);
        QCOMPARE(describe(error, fallback, GeneralFailures::fallback), withFallback);
    }

    void withoutAFallbackTheGeneralTextIsShown()
    {
        // With no fallback given, an unrecognised error gets the general sentence while
        // cancellation still gets its own text.
        QCOMPARE(describe(std::make_exception_ptr(42)),
                 QStringLiteral("Velbrook could not complete that action. Try again."));
        QCOMPARE(describe(std::make_exception_ptr(CancellationError())),
                 QStringLiteral("The operation was cancelled."));
    }

    // holds<T> is true for the stored type and its bases, and false for a different sibling type,
    // a non-exception payload or a null pointer.
    void holdsMatchesTheTypeAndItsBases()
    {
        QVERIFY(holds<CancellationError>(std::make_exception_ptr(CancellationError())));
        QVERIFY(holds<DescribedError>(std::make_exception_ptr(MacSessionExpired())));
        QVERIFY(holds<std::exception>(std::make_exception_ptr(TUSUploadError::expired())));
        QVERIFY(!holds<MacSessionExpired>(std::make_exception_ptr(MacMfaRequired())));
        QVERIFY(!holds<VelbrookError>(std::make_exception_ptr(42)));
        QVERIFY(!holds<CancellationError>(std::exception_ptr()));
    }
};

QTEST_GUILESS_MAIN(TestErrorDescription)
#include "TestErrorDescription.moc"
