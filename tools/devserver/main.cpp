/*
 * Runs the demo doubles on local ports from the command line, points the program at them with a
 * JSON information file, and then streams one-time codes. Ports are checked first, then the
 * servers start, and the information file is written only once they listen. After that the demo
 * guide, the file's path, an optional start hint, the current code and a "ready" line with the
 * service URL go to stdout. A one-second timer then prints each new code until the event loop
 * ends.
 */
#include "DemoWorld.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <optional>

using velbrook::devserver::DemoWorld;

namespace {

// Uses the runtime directory, or the temporary directory when the platform reports none, with a
// fixed subfolder and file name below it.
QString defaultInfoFile()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty()) {
        base = QDir::tempPath();
    }
    return base + QStringLiteral("/velbrook-devserver/velbrook-info.json");
}

bool writeInfoFile(const QString &path, const QUrl &serviceUrl)
{
    // Creates the parent folder first, since the file cannot be opened in a folder that does not
    // exist.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a reader
    // never sees a half-written file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // A shared container and hand-off socket of the demo's own: the demo's accounts and
    // deliveries never mix with those of a Velbrook installed on the same machine, and a
    // running one never takes the demo's links.
    const QJsonObject info{{"VelbrookAPIBaseURL", serviceUrl.toString()},
                           {"VelbrookAppGroup", QStringLiteral("group.com.velbrook.mac.demo")}};
    file.write(QJsonDocument(info).toJson(QJsonDocument::Indented));
    return file.commit();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velbrook-devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs stand-ins of the Velbrook service, its sign-in service and its storage on 127.0.0.1 "
        "with demo data, and writes the information file that points the program at them."));
    parser.addHelpOption();
    const QCommandLineOption infoOption(QStringLiteral("info-file"),
                                        QStringLiteral("Where to write the information file."),
                                        QStringLiteral("path"));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port of the service (default: any free port)."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    // Uploads cut off in one run name the storage's address: a server started again on the
    // same storage port answers them, and the program then starts those uploads afresh.
    const QCommandLineOption storagePortOption(
        QStringLiteral("storage-port"), QStringLiteral("Port of the storage (default: any free port)."),
        QStringLiteral("port"), QStringLiteral("0"));
    // scripts/demo.sh starts the program itself: the line that says how would only mislead.
    const QCommandLineOption noStartHintOption(
        QStringLiteral("no-start-hint"),
        QStringLiteral(
            "Leave out the line that says how to start the program (for a script that starts it)."));
    parser.addOption(infoOption);
    parser.addOption(portOption);
    parser.addOption(storagePortOption);
    parser.addOption(noStartHintOption);
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    // Both port options default to "0", which start takes as any free port. A value that is not an
    // unsigned number, such as "-1", or one above 65535, such as "70000", yields nullopt.
    const auto portOf = [&](const QCommandLineOption &option) -> std::optional<quint16> {
        bool valid = false;
        const uint port = parser.value(option).toUInt(&valid);
        if (!valid || port > 65535) {
            return std::nullopt;
        }
        return quint16(port);
    };
    const std::optional<quint16> port = portOf(portOption);
    const std::optional<quint16> storagePort = portOf(storagePortOption);
    // Exit code 2 marks bad arguments; failures at run time below return 1.
    if (!port || !storagePort) {
        err << "velbrook-devserver: a port must be a number from 0 to 65535\n";
        return 2;
    }

    DemoWorld world;
    if (!world.start(*port, *storagePort)) {
        err << "velbrook-devserver: could not listen on 127.0.0.1\n";
        return 1;
    }
    // A relative --info-file path is made absolute, so the printed path and the start hint work
    // from any directory.
    const QString infoFile =
        QFileInfo(parser.isSet(infoOption) ? parser.value(infoOption) : defaultInfoFile()).absoluteFilePath();
    if (!writeInfoFile(infoFile, world.service().baseUrl())) {
        err << "velbrook-devserver: could not write " << infoFile << "\n";
        return 1;
    }
    world.describe(out);
    out << "Information file: " << infoFile << "\n";
    if (!parser.isSet(noStartHintOption)) {
        out << "Start the program with VELBROOK_INFO_FILE=" << infoFile << "\n";
    }
    // The first code is printed before "ready", so a reader waiting for that line already has a
    // usable code.
    out << "code " << world.currentCode() << "\n";
    out << "ready " << world.service().baseUrl().toString() << "\n";
    out.flush();

    QString lastCode = world.currentCode();
    QTimer codes;
    // Polls once a second and prints only when the code differs from the last one printed, so each
    // code appears once as it starts.
    QObject::connect(&codes, &QTimer::timeout, &app, [&] {
        const QString code = world.currentCode();
        if (code != lastCode) {
            lastCode = code;
            out << "code " << code << "\n";
            out.flush();
        }
    });
    codes.start(1000);
    // The doubles serve requests and the timer fires only while this event loop runs.
    return app.exec();
}
