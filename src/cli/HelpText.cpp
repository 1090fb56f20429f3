/*
 * Builds the help as one string from the command and option tables, so that a new entry shows up
 * without a change here. With no words it joins the introduction, commands, options and exit
 * codes; with words it collects the help of the matching entries. Nothing is printed here: the
 * callers choose the stream, and take an empty result as an unknown command.
 */
#include "HelpText.h"

#include "CommandTable.h"

namespace korlctl {

namespace {

const char* const Intro = R"(Использование: korlctl КОМАНДА [КЛЮЧИ]

Настройка модулей КОРЛ из командной строки. Каждое изменение проверяется
чтением: после отправки korlctl читает состояние модуля, пока оно не совпадёт
с отправленным или не выйдет время.
)";

const char* const ExitCodes = R"(
Коды завершения:
  0  выполнено
  1  прочитано не то, что отправлено; profile diff нашёл отличия
  2  ошибка в командной строке или в файле; ничего не отправлено
  3  нет такого модуля
  4  модуль занят другой программой
  5  модуль не ответил (или отключён)
  6  модуль подключён, но его нельзя открыть (права доступа; korlctl doctor)
  7  не удаётся записать в стандартный вывод
  8  журнал (--report) не записан; изменённые модули названы в сообщении
  9  модуль отвечает, но команду не выполняет (identify: лампа не переключается)
  130  остановлено по Ctrl+C или SIGTERM
Для нескольких модулей сразу (profile apply --all) код — наибольший из кодов
модулей: 5 важнее 4, 4 важнее 3, 3 важнее 1; 0 только если проверены все.
Ctrl+C или SIGTERM: команда доделывает начатое (изменение модуля проверяется
чтением и записывается в журнал) и заканчивается кодом 130 вместо 0. Ошибка
сохраняет свой код, кроме profile apply: там прерванные модули (130) важнее
остальных; station: код худшего модуля, иначе 130.
)";

QString commandHelp(const CommandEntry& entry) {
    // Both texts go into one arg() call, so a "%1" inside the synopsis would not be taken for a
    // place to fill.
    QString s = QStringLiteral("  %1\n      %2\n").arg(synopsis(entry), entry.summary);
    if (!entry.help.isEmpty())
        s += QLatin1Char('\n') + entry.help;
    return s;
}

} // namespace

QString helpText(const QStringList& words) {
    if (words.isEmpty()) {
        QString s = QString::fromUtf8(Intro) + QStringLiteral("\nКоманды:\n");
        for (const CommandEntry& entry : commandTable())
            s += QStringLiteral("  %1\n      %2\n").arg(synopsis(entry), entry.summary);
        s += QStringLiteral("\nКлючи:\n");
        for (const OptionInfo& info : optionTable()) {
            QString names = QString::fromUtf8(info.longName);
            // A null short name leaves the long one alone; otherwise the short one goes first, as
            // in "-h, --help".
            if (info.shortName)
                names = QString::fromUtf8(info.shortName) + QStringLiteral(", ") + names;
            // Brackets mark a value that may be left out; an option without a value name takes
            // none.
            if (info.valueName)
                names += QString::fromUtf8(info.valueOptional ? " [%1]" : " %1")
                             .arg(QString::fromUtf8(info.valueName));
            // Further lines of an option's help get the same six spaces as its first, so the
            // column stays even.
            s += QStringLiteral("  %1\n      %2\n")
                     .arg(names, QString::fromUtf8(info.help).replace(QLatin1Char('\n'),
                                                                      QStringLiteral("\n      ")));
        }
        // These are written out here because they are not taken from the option table.
        s += QStringLiteral("  -h, --help\n      справка на стандартный вывод, код 0 (korlctl "
                            "КОМАНДА --help или\n      korlctl help КОМАНДА: справка по команде); "
                            "без команды — на\n      стандартную ошибку, код 2\n  --version\n"
                            "      версия\n  --direct, --service\n      к модулям напрямую, "
                            "а не через korl-service, когда она работает;\n      только через "
                            "службу (без неё код 3)\n");
        return s + QString::fromUtf8(ExitCodes);
    }
    QString s;
    // A single word matches every entry that starts with it: "profile" collects all its
    // subcommands. Two words must match exactly, so "profile apply" gives one entry, and "profile"
    // with an unknown second word gives none.
    for (const CommandEntry& entry : commandTable())
        if (entry.words == words || (words.size() == 1 && entry.words.front() == words.front()))
            s += (s.isEmpty() ? QStringLiteral("Использование:\n") : QStringLiteral("\n")) +
                 commandHelp(entry);
    return s;
}

} // namespace korlctl
