/*
 * Generates the bash completion script as one text and lists the attached modules for it. The
 * option, command and settings tables are turned into word lists and case branches, which then
 * replace the @NAMES@ in a fixed script template. When the script has to complete a module, it
 * runs the program again with the hidden argument and filters the lines by what is typed;
 * moduleCompletions makes such lines.
 */
#include "ShellCompletion.h"

#include "CommandTable.h"
#include "ModuleList.h"
#include "OpsNames.h"
#include "OptionValues.h"
#include "PrintableText.h"
#include "SettingsFields.h"

#include <QSet>

namespace korlctl {

namespace {

// The kind decides what the script does after the option. An option with a required value and kind
// None gets no branch of its own and ends in the script's general branch, which returns without
// suggestions.
enum class ValueKind { None, Module, File, Words };

// What an option's value is, for completing it: a module, a file of the kinds the option takes
// (`files`: its extensions as a regular-expression choice, "csv|jsonl"), or one of a few words.
// Anything else (numbers, names, dates) gets no suggestions.
struct ValueCompletion {
    // files is filled only with File, words only with Words.
    ValueKind kind = ValueKind::None;
    QString files;
    QStringList words;
};

// An option added to the table without a case here is still accepted by the script, but its value
// completes to nothing.
ValueCompletion valueCompletion(Option option) {
    switch (option) {
    case Option::Module:
        return {ValueKind::Module, {}, {}};
    case Option::Report:
        return {ValueKind::File, QStringLiteral("csv|jsonl"), {}};
    case Option::Csv:
    case Option::Values:
        return {ValueKind::File, QStringLiteral("csv"), {}};
    case Option::Jsonl:
        return {ValueKind::File, QStringLiteral("jsonl"), {}};
    case Option::Ledger:
        return {ValueKind::File, QStringLiteral("sqlite"), {}};
    case Option::Result:
        return {ValueKind::Words, {}, ledgerResultWords()};
    default:
        return {};
    }
}

// The files a command's own file argument takes: a profile, except where it is an export.
QString argumentFiles(const CommandEntry& entry) {
    // Both words must match; any other command with a file argument is offered .json files.
    if (entry.words == QStringList{QStringLiteral("ledger"), QStringLiteral("export")})
        return QStringLiteral("csv|json");
    return QStringLiteral("json");
}

// The words a `set` key's value may be, where they are few: "on off", the speeds.
QStringList setValues(const FieldInfo& field) {
    switch (field.kind) {
    case FieldKind::Flag:
        return {QStringLiteral("on"), QStringLiteral("off")};
    case FieldKind::Mode:
        return {QStringLiteral("modbus"), QStringLiteral("timer")};
    default:
        break;
    }
    // A key that leaves here with an empty list gets no value branch: the script offers the key
    // with its "=" and nothing after it.
    QStringList words;
    if (field.field == SettingsField::Speed)
        for (const int32_t speed : modbusSpeeds())
            words << QString::number(speed);
    return words;
}

// The names go unchanged into case patterns and word lists, so both spellings of an option
// complete alike.
QStringList optionNames(const OptionInfo& info) {
    QStringList names;
    if (info.shortName)
        names << QString::fromUtf8(info.shortName);
    names << QString::fromUtf8(info.longName);
    return names;
}

// The words of a case pattern; command words are our own, never quoted beyond spaces.
QString pattern(const QStringList& words) {
    // The words "ledger" and "export" become "ledger export" in double quotes, because a bare
    // space would break a bash case pattern; the single word "log" stays as it is. The script
    // joins its two command words with one space as well, so the texts match.
    const QString joined = words.join(QLatin1Char(' '));
    return words.size() > 1 ? QLatin1Char('"') + joined + QLatin1Char('"') : joined;
}

// The margin goes before the first line and after each line break; an empty list gives the margin
// alone.
QString indented(const QStringList& lines, int indent) {
    const QString margin(indent, QLatin1Char(' '));
    return margin + lines.join(QLatin1Char('\n') + margin);
}

// First words in table order without repeats: "ledger export" and "ledger report" add one "ledger"
// between them.
QString topWords() {
    QStringList words;
    for (const CommandEntry& entry : commandTable())
        if (!words.contains(entry.words.front()))
            words << entry.words.front();
    return words.join(QLatin1Char(' '));
}

} // namespace

// Options are gathered first, then commands, then settings keys, and the template is filled last.
// In the script, _korlctl collects the command words before the cursor, skipping options and their
// values, and joins the first two where the first has subcommands. It then tries in turn the value
// of the option just typed, option names, top words, subcommands, and finally the command's own
// file or KEY=VALUE argument.
QString bashCompletion() {
    QStringList takesValue, optionalCount, valueBranches;
    for (const OptionInfo& info : optionTable()) {
        // Options without a value need no list here: the script's general option pattern steps
        // over them one word at a time.
        if (!info.valueName)
            continue;
        (info.valueOptional ? optionalCount : takesValue) << optionNames(info);
        const ValueCompletion value = valueCompletion(info.option);
        const QString names = optionNames(info).join(QLatin1Char('|'));
        // An empty body means no branch. A body that ends in return stops the completion there;
        // the one for --csv does not return under ledger, so the script goes on as after an option
        // without a value.
        QString body;
        if (value.kind == ValueKind::Module)
            body = QStringLiteral("_korlctl_modules; return");
        else if (value.kind == ValueKind::Words)
            body = QStringLiteral("COMPREPLY=($(compgen -W \"%1\" -- \"$cur\")); return")
                       .arg(value.words.join(QLatin1Char(' ')));
        else if (value.kind == ValueKind::File && info.option == Option::Csv)
            // ledger's bare --csv prints; only log's takes a file.
            body = QStringLiteral("if [[ $cmd != ledger ]]; then _korlctl_files '%1'; return; fi")
                       .arg(value.files);
        else if (value.kind == ValueKind::File)
            body = QStringLiteral("_korlctl_files '%1'; return").arg(value.files);
        // These branches stand before the general one for options with values, and bash takes the
        // first pattern that matches, so the general one catches just the options left over.
        if (!body.isEmpty())
            valueBranches << names + QStringLiteral(") ") + body + QStringLiteral(" ;;");
    }
    QStringList parents, subcommands, options, fileArguments, keyArguments;
    for (const CommandEntry& entry : commandTable()) {
        const QString first = entry.words.front();
        // The first entry with a second word makes its first word a parent, and the inner loop
        // gathers the second words of all its entries at once. From "ledger export" and "ledger
        // report" comes a branch for ledger with the words "export report"; a one-word "ledger"
        // entry adds nothing here.
        if (entry.words.size() > 1 && !parents.contains(first)) {
            parents << first;
            QStringList subs;
            for (const CommandEntry& other : commandTable())
                if (other.words.size() > 1 && other.words.front() == first)
                    subs << other.words.at(1);
            subcommands << QStringLiteral("%1) words=\"%2\" ;;").arg(first, subs.join(' '));
        }
        // Branches are keyed by the full command words, so a command and its subcommands can offer
        // different options.
        QStringList names;
        for (Option option : entry.options)
            names << optionNames(optionInfo(option));
        options << QStringLiteral("%1) opts=\"%2\" ;;")
                       .arg(pattern(entry.words), names.join(QLatin1Char(' ')));
        // The argument text in the command table picks the completion. The two file words must
        // match exactly, while a key argument needs just its beginning; rewording them in the
        // table alone would drop the suggestions without any error.
        if (entry.arguments == QStringLiteral("ФАЙЛ") ||
            entry.arguments == QStringLiteral("ПРОФИЛЬ"))
            fileArguments << QStringLiteral("%1) _korlctl_files '%2' ;;")
                                 .arg(pattern(entry.words), argumentFiles(entry));
        else if (entry.arguments.startsWith(QStringLiteral("КЛЮЧ=")))
            keyArguments << pattern(entry.words);
    }
    // Keys that take the same words share a branch: "wake-relay|...|lamp) values="on off"".
    QStringList keys, valueWords, valueKeys;
    for (const FieldInfo& field : settingsFields()) {
        // A field without a setKey adds neither a key nor values to the script.
        if (!field.setKey)
            continue;
        keys << QString::fromUtf8(field.setKey) + QLatin1Char('=');
        const QString words = setValues(field).join(QLatin1Char(' '));
        if (words.isEmpty())
            continue;
        // valueWords and valueKeys run in parallel, one index per branch. The first flag adds "on
        // off" and its key; the next flag finds those words and joins its key to the same entry
        // with "|".
        const qsizetype at = valueWords.indexOf(words);
        if (at < 0) {
            valueWords << words;
            valueKeys << QString::fromUtf8(field.setKey);
        } else {
            valueKeys[at] += QLatin1Char('|') + QString::fromUtf8(field.setKey);
        }
    }
    QStringList valueBranchesOfKeys;
    for (qsizetype i = 0; i < valueKeys.size(); ++i)
        valueBranchesOfKeys
            << QStringLiteral("%1) values=\"%2\" ;;").arg(valueKeys[i], valueWords[i]);

    // The script, with the table's parts put in at the @NAMES@.
    QString s = QString::fromUtf8(
        R"SH(# bash completion for korlctl, generated by `korlctl --completion bash` from its
# command table.

_korlctl_modules() {
    local line
    while IFS= read -r line; do
        [[ $line == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$line")")
    done < <("${COMP_WORDS[0]}" @MODULES@ 2>/dev/null)
}

# Files whose names end in one of the extensions $1 ("csv|jsonl", any letter case), and folders.
_korlctl_files() {
    compopt -o filenames 2>/dev/null
    local f re="\\.($1)\$"
    while IFS= read -r f; do
        [[ -d $f || ${f,,} =~ $re ]] && COMPREPLY+=("$f")
    done < <(compgen -f -- "$cur")
}

# The values of the set key $1 that start with $2, each after $3.
_korlctl_set_values() {
    local values="" v
    case $1 in
@SET_VALUES@
    esac
    for v in $values; do
        [[ $v == "$2"* ]] && COMPREPLY+=("$3$v")
    done
}

_korlctl() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    # The command words typed so far: what is neither an option nor an option's value.
    local -a pos=()
    local i w ended=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        w=${COMP_WORDS[i]}
        if ((ended)); then
            pos+=("$w")
            continue
        fi
        case $w in
        --) ended=1 ;;
        @TAKES_VALUE@) ((i++)) ;;
        @OPTIONAL_COUNT@)
            [[ $((i + 1)) -lt $COMP_CWORD && ${COMP_WORDS[i + 1]} =~ ^[0-9]+$ ]] && ((i++)) ;;
        -?*) ;;
        *) pos+=("$w") ;;
        esac
    done
    local n=1 cmd=${pos[0]-}
    case $cmd in
    @PARENTS@) n=2 ;;
    esac
    ((n == 2 && ${#pos[@]} >= 2)) && cmd="${pos[0]} ${pos[1]}"

    if ((!ended)); then
        case $prev in
@VALUE_BRANCHES@
        @TAKES_VALUE@) return ;;
        esac
        if [[ $cur == -* ]]; then
            # A word that is a command and also has subcommands ("ledger") takes its own options.
            local opts="--version"
            case $cmd in
@OPTIONS@
            esac
            COMPREPLY=($(compgen -W "$opts --help" -- "$cur"))
            return
        fi
    fi
    if ((${#pos[@]} == 0)); then
        COMPREPLY=($(compgen -W "@TOP@" -- "$cur"))
        return
    fi
    if ((${#pos[@]} == 1 && n == 2)); then
        local words=""
        case ${pos[0]} in
@SUBCOMMANDS@
        esac
        COMPREPLY=($(compgen -W "$words" -- "$cur"))
        return
    fi
    case $cmd in
@FILE_ARGUMENTS@
    @KEY_ARGUMENTS@)
        # KEY=VALUE: bash splits the word at "=" unless COMP_WORDBREAKS lacks it; then the
        # whole word is replaced, so its key goes before each value.
        if [[ $cur == = ]]; then
            _korlctl_set_values "$prev" "" ""
        elif [[ $prev == = ]] && ((COMP_CWORD >= 2)); then
            _korlctl_set_values "${COMP_WORDS[COMP_CWORD - 2]}" "$cur" ""
        elif [[ $cur == *=* ]]; then
            _korlctl_set_values "${cur%%=*}" "${cur#*=}" "${cur%%=*}="
        else
            compopt -o nospace 2>/dev/null
            COMPREPLY=($(compgen -W "@KEYS@" -- "$cur"))
        fi ;;
    esac
}

complete -F _korlctl korlctl
)SH");
    s.replace(QStringLiteral("@MODULES@"), QLatin1String(CompleteModulesArgument));
    // The indents follow the depth of the case block each list lands in; they affect only the
    // layout.
    s.replace(QStringLiteral("@SET_VALUES@"), indented(valueBranchesOfKeys, 4));
    // The template puts ")" straight after this list, as it does after @OPTIONAL_COUNT@, @PARENTS@
    // and @KEY_ARGUMENTS@. None of the four may be empty, since bash rejects a case branch without
    // a pattern. This marker stands in the template twice, and replace fills both places.
    s.replace(QStringLiteral("@TAKES_VALUE@"), takesValue.join(QLatin1Char('|')));
    s.replace(QStringLiteral("@OPTIONAL_COUNT@"), optionalCount.join(QLatin1Char('|')));
    s.replace(QStringLiteral("@PARENTS@"), parents.join(QLatin1Char('|')));
    s.replace(QStringLiteral("@VALUE_BRANCHES@"), indented(valueBranches, 8));
    s.replace(QStringLiteral("@OPTIONS@"), indented(options, 12));
    s.replace(QStringLiteral("@TOP@"), topWords());
    s.replace(QStringLiteral("@SUBCOMMANDS@"), indented(subcommands, 8));
    s.replace(QStringLiteral("@FILE_ARGUMENTS@"), indented(fileArguments, 4));
    s.replace(QStringLiteral("@KEY_ARGUMENTS@"), keyArguments.join(QLatin1Char('|')));
    // Separated by spaces because compgen -W splits its list into words; each key already ends in
    // "=".
    s.replace(QStringLiteral("@KEYS@"), keys.join(QLatin1Char(' ')));
    // Empty branches leave blank lines; bash does not mind, readers might.
    s.replace(QStringLiteral("\n\n\n"), QStringLiteral("\n\n"));
    return s;
}

QString moduleCompletions(HidBackend& backend) {
    QString out;
    QSet<QString> seen;
    for (const ModuleEntry& m : attachedModules(backend)) {
        // Repeats are judged on the printable text, the form the user would see. A module without
        // a serial number gives its path alone, and a serial number shared by two modules is
        // listed once.
        for (const QString& word :
             {printable(QString::fromStdString(m.info.path)), printable(m.info.serialNumber)})
            if (!word.isEmpty() && !seen.contains(word)) {
                seen.insert(word);
                // The last line needs its line break too: the script's read loop would drop a line
                // that ends without one.
                out += word + QLatin1Char('\n');
            }
    }
    return out;
}

} // namespace korlctl
