#include "desktop_exec_command.h"

namespace kestrova::desktop_open {
namespace {

// Splits at unquoted spaces; inside double quotes a backslash escapes
// '"', '`', '$' and '\'. None for an unterminated quote or a stray escape.
std::optional<QStringList> splitExecWords(const QString &exec)
{
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\')) {
                if (i + 1 == exec.size() || !QStringView(u"\"`$\\").contains(exec[i + 1]))
                    return std::nullopt;
                word += exec[++i];
            } else {
                word += c;
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inWord)
                words << std::exchange(word, {});
            inWord = false;
        } else {
            inWord = true;
            if (c == QLatin1Char('"'))
                quoted = true;
            else
                word += c;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inWord)
        words << word;
    return words;
}

bool isTargetCode(QChar code)
{
    return QStringView(u"fFuU").contains(code);
}

} // namespace

std::optional<DesktopExecCommand> DesktopExecCommand::parse(const QString &exec)
{
    auto words = splitExecWords(exec);
    if (!words || words->isEmpty())
        return std::nullopt;
    bool takesTarget = false;
    bool takesUrls = false;
    for (qsizetype w = 0; w < words->size(); ++w) {
        const QString &word = words->at(w);
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] != QLatin1Char('%'))
                continue;
            if (w == 0 || i + 1 == word.size())
                return std::nullopt;
            const QChar code = word[++i];
            // The list codes and the icon stand as words of their own.
            if (QStringView(u"FUi").contains(code) && word.size() != 2)
                return std::nullopt;
            if (!QStringView(u"fFuUick%dDnNvm").contains(code))
                return std::nullopt;
            takesTarget = takesTarget || isTargetCode(code);
            takesUrls = takesUrls || code == QLatin1Char('u') || code == QLatin1Char('U');
        }
    }
    if (!takesTarget)
        return std::nullopt;
    return DesktopExecCommand(std::move(*words), takesUrls);
}

std::optional<QStringList> DesktopExecCommand::argumentsFor(const LinuxOpenTarget &target,
                                                            const DesktopEntry &entry) const
{
    QStringList arguments;
    for (qsizetype w = 1; w < _words.size(); ++w) {
        const QString &word = _words[w];
        if (word.size() == 2 && word[0] == QLatin1Char('%') && QStringView(u"dDnNvm").contains(word[1]))
            continue; // a deprecated code standing alone leaves no argument
        if (word == QLatin1String("%i")) {
            if (!entry.icon.isEmpty())
                arguments << QStringLiteral("--icon") << entry.icon;
            continue;
        }
        QString argument;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] != QLatin1Char('%')) {
                argument += word[i];
                continue;
            }
            switch (word[++i].unicode()) {
            case 'f':
            case 'F':
                if (target.webLink)
                    return std::nullopt;
                argument += target.localPath;
                break;
            case 'u':
            case 'U': argument += target.url; break;
            case 'c': argument += entry.name; break;
            case 'k': argument += entry.path; break;
            case '%': argument += QLatin1Char('%'); break;
            default: break; // deprecated codes expand to nothing
            }
        }
        arguments << argument;
    }
    return arguments;
}

} // namespace kestrova::desktop_open
