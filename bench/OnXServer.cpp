// The figures of a group on a real X server: probe-bench again, as a child process with the xcb
// platform and the display in its launch environment, its figures read back from its JSON.
#include "Benches.h"
#include "Xvfb.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <stdexcept>

namespace probe::bench {

std::vector<Figure> OnXServer(const Options& options, const Xvfb& server,
                              const std::string& group) {
    Progress("on the X server %s (Xvfb): %s, in a child process", qPrintable(server.display()),
             group.c_str());
    QTemporaryDir folder;
    const QString json = folder.filePath(QStringLiteral("figures.json"));
    // --quick first: it sets its own number of samples, which a --repeats after it overrides.
    QStringList args;
    if (options.quick)
        args << QStringLiteral("--quick");
    args << QStringLiteral("--only") << QString::fromStdString(group) << QStringLiteral("--repeats")
         << QString::number(options.repeats) << QStringLiteral("--json") << json;
    for (const std::string& name : options.qtDefaults)
        args << QStringLiteral("--qt-default") << QString::fromStdString(name);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), server.display());
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.start(QString::fromStdString(options.self), args);
    if (!child.waitForFinished(15 * 60 * 1000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        child.kill();
        child.waitForFinished();
        throw std::runtime_error("the benchmark on the X server failed (group " + group + ")");
    }
    std::vector<Figure> figures = ReadJson(json.toStdString());
    if (figures.empty())
        throw std::runtime_error("the benchmark on the X server wrote no figures");
    return figures;
}

} // namespace probe::bench
