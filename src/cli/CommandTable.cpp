/*
 * Holds the table of commands: the words that name each one, its argument and option lists, its
 * help text and the function that runs it. The parser asks hasSubcommands how many words form the
 * command; findCommand then turns those words into an entry, and checkOptions compares the options
 * given with the entry's list. The synopsis is generated from the same entry, so the usage shown
 * and the options accepted cannot drift apart. The long help texts are plain constants and have to
 * be kept in step with the code by hand.
 */
#include "CommandTable.h"

#include "KorlctlCommands.h"

#include <algorithm>

namespace korlctl {

namespace {

// Long help of profile save; profile diff has none and profile apply has its own. In this and the
// other raw strings the text starts right after the opening parenthesis, so that no empty line is
// printed first, and line breaks appear as typed. A closing parenthesis directly followed by a
// double quote would end the literal early, so the text must not contain that pair.
const char* const ProfileFormat =
    R"(Профиль: файл JSON с блоком настроек и четырьмя флагами выхода из сна,
выходы необязательны; калибровка в профиль не входит:
  {
    "format": "korl-profile",
    "version": 1,
    "settings": {"speed": 9600, "address": 1, "run": "00:30:00",
                 "sleep": "02:00:00", "sleep-mode": "timer", "threshold": 10500},
    "wake": {"relay": false, "24v": false, "rs232": false, "lamp": false},
    "outputs": {"relay": false, "24v": false, "lamp": false}
  }
Файл с ошибкой отвергается до отправки чего-либо (код 2).
)";

// Long help of set. The pairs it lists are positional arguments, not options: in "set
// threshold=10500" the parser puts "threshold=10500" into CommandLine::arguments untouched, since
// it splits at '=' only in words that start with "--". The list is not generated from anything, so
// a key added or renamed has to be edited here as well.
const char* const SetKeys =
    R"(Настройки из блока настроек уходят одной командой, построенной из текущего
блока модуля с изменениями поверх; флаги и выходы: каждая своей командой.
Затем всё проверяется чтением.

Ключи:
  speed=4800|9600|19200|38400|57600|115200   скорость Modbus
  address=0..127                             адрес Modbus
  run=чч:мм:сс  sleep=чч:мм:сс               время работы и сна (часов до 255)
  sleep-mode=modbus|timer                    переход в спящий режим
  threshold=0..40000                         порог напряжения, мВ
  wake-relay=on|off  wake-24v=on|off  wake-rs232=on|off  wake-lamp=on|off
                                             что включать при выходе из сна
  relay=on|off  24v=on|off  lamp=on|off      выходы
)";

// Shared by calibrate shunt and calibrate coef, which both accept --current-max and --resistance,
// so the wording has to suit both. The limits of 10000 А and 100 Ом are also written in the option
// table's help and must be changed in both places. The parser keeps these two values as text and
// does not apply the limits.
const char* const ShuntNote =
    R"(Параметры шунта, не заданные ключами, остаются модуля. Дробная часть
пишется после точки или запятой (75.5 и 75,5 одно и то же).
Ток шунта: больше 0 и не больше 10000 А; сопротивление: больше 0 и не больше
100 Ом; коэффициент: 1..65535. Значение вне этих границ отвергается до
отправки (код 2).
)";

// Long help of log. The default pause of 250 is repeated in the option table, while the parser
// leaves intervalMs unset when --interval is absent, so the default is applied by whoever reads
// that field. The log entry does not list --json, and checkOptions refuses it there; output in
// JSON Lines is asked for with --jsonl.
const char* const LogNote =
    R"(Строка на каждое показание: время ISO 8601 с поясом, серийный номер, ток,
напряжения, состояния портов, счётчик (формат записи графика). Без --csv и
--jsonl: CSV на стандартный вывод; файл дописывается, каждая строка пишется
целиком и сразу сбрасывается на диск.
Модуль не ответил или отключён: строка с событием disconnected, запись идёт
дальше; отключённого модуля korlctl ждёт (тот же серийный номер), снова берёт
его блокировку и пишет строку connected.
  --interval МС   пауза между запросами (по умолчанию 250)
  --duration СРОК сколько писать: 90s, 10m, 2h, 1d
  --count N       сколько показаний записать
  --rotate РАЗМЕР новый файл по достижении размера (500k, 10M, 1G):
                  log.csv, затем log.1.csv, log.2.csv... (существующие файлы
                  не перезаписываются)
Ctrl+C или SIGTERM: запись заканчивается целой строкой, код 130. Код 5, если
не было ни одного показания; 8, если файл не удалось дописать.
)";

// Long help of station. The 10 seconds named for --seconds also stand in the option table and in
// DefaultIdentifySeconds, and the three have to agree. Note that station is a command word here,
// while --station is a separate option that this command accepts too: "station p.json --station A"
// uses both.
const char* const StationHelp =
    R"(Ждёт подключения модулей и настраивает каждый новый по профилю (со своими
значениями: --address-from или --values), проверяет чтением, пишет строку в
журнал модулей и печатает строку на модуль; несколько модулей — одновременно.
Модуль, получивший свои значения раньше (station или profile apply с профилем
того же имени, по журналу), проверяется снова и сохраняет их; строка файла
--values важнее журнала. --address-from не выдаёт адреса, которые по журналу
держат другие модули, и один адрес двум модулям; два модуля с одним серийным
номером отклоняются. Работает до Ctrl+C или до --count модулей; модули в
работе при Ctrl+C называются («заканчиваю: …») и доделываются, затем
печатается итог: модули по последнему итогу каждого и число операций. Адрес в
строке — только у модуля, который его получил.
  --identify  прошедший модуль мигает лампой (--seconds, по умолчанию 10)
Код: наибольший из последних кодов модулей (модуль, не прошедший и затем
прошедший, прошёл); иначе 130 после Ctrl+C или SIGTERM; иначе 0.
Журнал не записался: код 8, работа останавливается.
)";

// Shared by ledger and ledger export, so an edit made for one also shows in the help of the other.
// Not everything in it applies to both: --all and --csv are in the option list of ledger alone,
// and "ledger export --all" is refused by checkOptions.
const char* const LedgerNote =
    R"(Журнал настройки: по строке на модуль и операцию (set, profile apply,
calibrate): время, станция, оператор, профиль и его SHA-256, значения до,
отправленные и прочитанные, калибровка, итог (passed, failed, unconfirmed).
Таблица показывает последние 50 записей (с профилем и выданным адресом) и
сколько их всего; --all — все; --csv и --json выводят все записи.
Журнал: --ledger ЖУРНАЛ, иначе переменная KORL_LEDGER, иначе файл по
умолчанию. ДАТА: гггг-ММ-дд, today, yesterday или -Nd, день N дней назад
(местный день; --until включает его целиком), или дата и время ISO 8601.
ledger export: файл .csv или .json заменяется целиком. С адресом сервера линии
(postgresql://…) записи читаются с сервера, иначе из местного файла; первая
строка таблицы говорит, откуда.
)";

// Shared by ledger status and ledger sync, which accept the same two options, --ledger and --json.
// The timeouts in the last line are described as part of the address, not as options, so they have
// no rows in the option table.
const char* const LedgerForwardNote =
    R"(С адресом сервера линии (--ledger postgresql://… или KORL_LEDGER) команды
пишут строки в местный журнал (файл по умолчанию), а отдельный поток
пересылает их на сервер по порядку, каждую со своим идентификатором:
повторная отправка не создаёт второй строки. Модули не ждут сети.
ledger status: сколько строк ждут отправки и время самой старой.
ledger sync: отправить всё, что ждёт; код 0, только когда не осталось ничего.
Границы ожидания: connect_timeout=С (5) и statement_timeout=С (10) в адресе.
)";

// Long help of ledger report. Its entry takes --since, --until and --station but not --serial or
// --result, unlike ledger export. Here --station picks which rows are counted, whereas the option
// table describes it as the name of the workplace in the ledger, so this text has to spell out the
// different meaning.
const char* const LedgerReportNote =
    R"(Отчёт за смену (A4): рабочее место, операторы, время, сколько модулей
настроено и сколько с первого раза, отказы по причинам, модули по часам и
таблица модулей. Модуль, настроенный дважды, считается один раз, по
последнему итогу. --station: только строки этого рабочего места. ДАТА: как
в ledger. Файл заменяется целиком или остаётся прежним.
)";

// The literals hold Cyrillic, dashes and quotation marks as multi-byte characters, so they must
// reach the program as UTF-8. A literal in another encoding would come out garbled in the help.
QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Builds the entries for commandTable, which calls it once. A subcommand is an entry of its own
// with two words, and related entries may share a handler: the three profile entries use
// runProfile and the three calibrate entries runCalibrate.
std::vector<CommandEntry> buildTable() {
    using O = Option;
    // Each entry gives the command words, the arguments as shown in the synopsis, the accepted
    // options, a one-line summary, the long help and the handler. The order of the options is the
    // order in which the synopsis prints them. An option the handler reads must be listed, or
    // checkOptions refuses it before it can take effect. There is an entry for ledger alone but
    // none for profile or calibrate alone, so those two words by themselves name no command.
    return {
        {{"list"},
         {},
         {O::Json},
         text("подключённые модули"),
         text("Номер, серийный номер, производитель, изделие, путь в системе и занят ли\n"
              "модуль другой программой. Без модулей: код 3.\n"),
         runList},
        {{"status"},
         {},
         {O::Module, O::Json, O::Watch, O::Count, O::Timeout},
         text("состояние модуля"),
         text("Один отчёт о состоянии: состояния портов, счётчик, напряжения, ток, настройки\n"
              "и калибровка.\n\n"
              "  --watch [МС]  запрашивать состояние снова через МС миллисекунд после конца\n"
              "                предыдущего обмена (по умолчанию 250) и печатать строку на\n"
              "                каждый отчёт (время, показания, состояния), пока не нажато\n"
              "                Ctrl+C; с --json: по объекту JSON на строку. Ctrl+C или\n"
              "                SIGTERM: код 130, также до первого ответа; код 5, если\n"
              "                модуль отключён.\n"
              "  --count N     с --watch: закончить после N ответов (код 0)\n"
              "  --timeout МС  сколько ждать ответа модуля (по умолчанию 3000 мс;\n"
              "                так же у всех команд, которые обращаются к модулю)\n"),
         runStatus},
        {{"get"},
         {},
         {O::Module, O::Json, O::Outputs, O::Timeout},
         text("настройки модуля как профиль"),
         text("Настройки модуля как профиль (JSON) на стандартный вывод.\n"
              "  --outputs  добавить состояния выходов (реле, 24 В, лампа)\n"),
         runGet},
        {{"set"},
         text("КЛЮЧ=ЗНАЧЕНИЕ..."),
         {O::Module, O::Json, O::Ledger, O::Station, O::Operator, O::Timeout},
         text("изменить настройки и проверить чтением"),
         text(SetKeys),
         runSet},
        {{"profile", "save"},
         text("ФАЙЛ"),
         {O::Module, O::Json, O::Outputs, O::Timeout},
         text("записать настройки модуля в профиль"),
         text(ProfileFormat),
         runProfile},
        {{"profile", "diff"},
         text("ФАЙЛ"),
         {O::Module, O::Json, O::Timeout},
         text("сравнить модуль с профилем (код 1, если отличается)"),
         {},
         runProfile},
        {{"profile", "apply"},
         text("ФАЙЛ"),
         {O::Module, O::All, O::Report, O::Json, O::AddressFrom, O::Values, O::Ledger, O::Station,
          O::Operator, O::Timeout},
         text("настроить модуль (или все: --all) по профилю и проверить чтением"),
         text("--all: все подключённые модули одновременно, по строке на модуль;\n"
              "--report: дописать то же в журнал .csv или .jsonl с датой, временем\n"
              "и именем профиля (журнал не перезаписывается). Код 0 только если\n"
              "проверены все модули; иначе наибольший из кодов модулей\n"
              "(см. korlctl --help).\n"
              "--address-from N: модулям адреса N, N+1, … по порядку списка; когда адреса\n"
              "кончились (после 127), следующий модуль отклоняется.\n"
              "--values ФАЙЛ: значения каждого модуля из CSV (serial,<ключи set>); модуль,\n"
              "которого нет в файле, отклоняется; файл с ошибкой отвергается до отправки.\n"),
         runProfile},
        {{"calibrate", "shunt"},
         {},
         {O::Module, O::Json, O::CurrentMax, O::Resistance, O::Ledger, O::Station, O::Operator,
          O::Timeout},
         text("записать номинальный ток и сопротивление шунта"),
         text(ShuntNote),
         runCalibrate},
        {{"calibrate", "coef"},
         text("N"),
         {O::Module, O::Json, O::CurrentMax, O::Resistance, O::Ledger, O::Station, O::Operator,
          O::Timeout},
         text("записать коэффициент калибровки тока (1..65535)"),
         text(ShuntNote),
         runCalibrate},
        {{"calibrate", "reference"},
         text("МА"),
         {O::Module, O::Json, O::Ledger, O::Station, O::Operator, O::Timeout},
         text("рассчитать коэффициент по эталонному току и записать его"),
         text("По эталонному току (мА, больше 0) рассчитать новый коэффициент, как окно\n"
              "калибровки: текущий коэффициент * эталон / измеренный ток, дробная часть\n"
              "отбрасывается; и записать его. Отвергается до отправки (код 2), если\n"
              "модуль измерил 0 мА или коэффициент выходит из 1..65535.\n"),
         runCalibrate},
        {{"doctor"},
         {},
         {O::Json},
         text("почему модуль не открывается и как это исправить"),
         text("Для каждого устройства HID с кодами модуля: узел /dev/hidraw*, можно ли\n"
              "открыть его для чтения и записи, а если нет — почему (нет правила udev,\n"
              "правило есть, но модуль не переподключали, нет сеанса за этим компьютером,\n"
              "модуль занят другой программой — с её именем, PID и пользователем, где\n"
              "система их сообщает) и команды, которые это исправят. В Windows: каждое\n"
              "устройство HID с кодами модуля, открывается ли оно и кто его занял.\n"
              "Код 0: все модули доступны; 3: ни одного нет; 4: модуль занят;\n"
              "6: модуль не открывается.\n"),
         runDoctor},
        {{"log"},
         {},
         {O::Module, O::Interval, O::Duration, O::Count, O::Csv, O::Jsonl, O::Rotate, O::Timeout},
         text("записывать показания модуля часами, через обрывы связи"),
         text(LogNote),
         runLog},
        {{"identify"},
         {},
         {O::Module, O::Json, O::Seconds, O::Timeout},
         text("мигать лампой модуля, чтобы найти его"),
         text("Лампа модуля мигает (2 Гц) --seconds секунд (по умолчанию 10), затем\n"
              "возвращается в прежнее состояние, также по Ctrl+C. Каждое переключение\n"
              "проверяется по состоянию лампы, которое сообщает модуль. Коды: 0; 130 —\n"
              "прервано, лампа возвращена; 5 — нет ответа или модуль отключён; 1 — лампа\n"
              "не возвращена; 9 — модуль не переключает лампу. После kill -9 лампа\n"
              "остаётся, как её оставило последнее переключение (korlctl set lamp=off).\n"),
         runIdentify},
        {{"station"},
         text("ПРОФИЛЬ"),
         {O::AddressFrom, O::Values, O::Ledger, O::Station, O::Operator, O::Count, O::Identify,
          O::Seconds, O::MaxUnsent, O::Json, O::Timeout},
         text("рабочее место: настраивать каждый подключённый модуль"),
         text(StationHelp),
         runStation},
        {{"ledger"},
         {},
         {O::Serial, O::Since, O::Until, O::Result, O::All, O::Csv, O::Json, O::Ledger},
         text("записи журнала настройки"),
         text(LedgerNote),
         runLedger},
        {{"ledger", "export"},
         text("ФАЙЛ"),
         {O::Serial, O::Since, O::Until, O::Result, O::Json, O::Ledger},
         text("выгрузить записи журнала в файл .csv или .json"),
         text(LedgerNote),
         runLedger},
        {{"ledger", "report"},
         text("ФАЙЛ.pdf"),
         {O::Since, O::Until, O::Station, O::Json, O::Ledger},
         text("отчёт за смену в PDF: модули, выход с первого раза, отказы"),
         text(LedgerReportNote),
         runLedgerReport},
        {{"ledger", "status"},
         {},
         {O::Ledger, O::Json},
         text("сколько записей ждут отправки на сервер линии"),
         text(LedgerForwardNote),
         runLedgerStatus},
        {{"ledger", "sync"},
         {},
         {O::Ledger, O::Json},
         text("отправить на сервер линии всё, что ждёт"),
         text(LedgerForwardNote),
         runLedgerSync},
        {{"help"},
         text("[КОМАНДА]"),
         {},
         text("справка, как korlctl --help; с командой: справка по ней"),
         {},
         runHelp},
    };
}

} // namespace

const std::vector<CommandEntry>& commandTable() {
    // Built on the first call, which may come from the parser through hasSubcommands. The table
    // does not change afterwards, so references and the pointers findCommand returns stay valid.
    static const std::vector<CommandEntry> table = buildTable();
    return table;
}

// The whole word list must be equal, so {"profile"} does not find {"profile", "apply"}. Returns
// null for an unknown command and also for an empty list, which is what the parser gives when no
// command was typed.
const CommandEntry* findCommand(const QStringList& words) {
    for (const CommandEntry& entry : commandTable())
        if (entry.words == words)
            return &entry;
    return nullptr;
}

// True when an entry of two or more words begins with this word: true for "profile", false for
// "status", because in {"ledger", "status"} it is not the first. A word that is also a command by
// itself still claims the next one, so "ledger x" becomes {"ledger", "x"}, which matches no entry,
// rather than ledger with the argument "x".
bool hasSubcommands(const QString& word) {
    const auto& table = commandTable();
    return std::any_of(table.begin(), table.end(), [&](const CommandEntry& entry) {
        return entry.words.size() > 1 && entry.words.front() == word;
    });
}

// For profile diff this gives "korlctl profile diff ФАЙЛ [-m МОДУЛЬ] [--json] [--timeout МС]".
QString synopsis(const CommandEntry& entry) {
    QStringList parts = {QStringLiteral("korlctl"), entry.words.join(QLatin1Char(' '))};
    // Empty arguments are left out of the list, because joining them would leave two spaces in a
    // row, as in "korlctl list  [--json]".
    if (!entry.arguments.isEmpty())
        parts << entry.arguments;
    for (Option option : entry.options)
        parts << optionSynopsis(option);
    return parts.join(QLatin1Char(' '));
}

// Throws CommandLineError for an option the command does not list; the parser accepts any known
// option because it does not judge by command. Call it with the entry found for the words of the
// same command line. Only membership is checked: "status --count 5" passes without --watch, and
// such combinations are for the handler to judge.
void checkOptions(const CommandEntry& entry, const CommandLine& cl) {
    // Walks the options in the order they were typed, so the first one out of place is named, by
    // its long name: "list -m 2" is refused with --module in the message. --help and --version are
    // not recorded in given and so pass with any command.
    for (Option option : cl.given)
        if (std::find(entry.options.begin(), entry.options.end(), option) == entry.options.end())
            throw CommandLineError(
                QStringLiteral("команда %1 не принимает ключ %2")
                    .arg(entry.words.join(QLatin1Char(' ')), optionName(option)));
}

} // namespace korlctl
