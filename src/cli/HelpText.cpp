#include "HelpText.h"

namespace {

const char* const General = R"(Использование: korlctl КОМАНДА [КЛЮЧИ]

Настройка модулей КОРЛ из командной строки. Каждое изменение проверяется
чтением: после отправки korlctl читает состояние модуля, пока оно не совпадёт
с отправленным или не выйдет время.

Команды:
  list                              подключённые модули
  status [-m МОДУЛЬ] [--watch [МС]] состояние модуля; --watch: строка на каждый
                                    отчёт, пока не нажато Ctrl+C
  get [-m МОДУЛЬ] [--outputs]       настройки модуля как профиль
  set [-m МОДУЛЬ] КЛЮЧ=ЗНАЧЕНИЕ...  изменить настройки
  profile save ФАЙЛ [-m МОДУЛЬ] [--outputs]
  profile diff ФАЙЛ [-m МОДУЛЬ]
  profile apply ФАЙЛ [-m МОДУЛЬ | --all] [--report ОТЧЁТ.csv|.json]
  calibrate shunt [--current-max А] [--resistance ОМ] [-m МОДУЛЬ]
  calibrate coef N [--current-max А] [--resistance ОМ] [-m МОДУЛЬ]
  calibrate reference МА [-m МОДУЛЬ]

Общие ключи:
  -m, --module МОДУЛЬ  путь в системе, серийный номер или номер из list;
                       без -m: единственный подключённый модуль
  --json               вывод для программ (JSON)
  -h, --help           справка (korlctl КОМАНДА --help: справка по команде)
  --version            версия

Коды завершения:
  0  выполнено
  1  прочитано не то, что отправлено; profile diff нашёл отличия
  2  ошибка в командной строке или в файле
  3  нет такого модуля
  4  модуль занят другой программой
  5  модуль не ответил (или отключён)
)";

const char* const List = R"(Использование: korlctl list [--json]

Подключённые модули: номер, серийный номер, производитель, изделие, путь
в системе и занят ли модуль другой программой. Без модулей: код 3.
)";

const char* const Status = R"(Использование: korlctl status [-m МОДУЛЬ] [--json] [--watch [МС]]

Один отчёт о состоянии: состояния портов, счётчик, напряжения, ток, настройки
и калибровка.

  --watch [МС]  запрашивать состояние снова через МС миллисекунд после конца
                предыдущего обмена (по умолчанию 250) и печатать строку на
                каждый отчёт (время, показания, состояния), пока не нажато
                Ctrl+C; с --json: по объекту JSON на строку
)";

const char* const Get = R"(Использование: korlctl get [-m МОДУЛЬ] [--outputs]

Настройки модуля как профиль (JSON) на стандартный вывод.
  --outputs  добавить состояния выходов (реле, 24 В, лампа)
)";

const char* const Set = R"(Использование: korlctl set [-m МОДУЛЬ] [--json] КЛЮЧ=ЗНАЧЕНИЕ...

Настройки из блока настроек уходят одной командой, построенной из текущего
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

const char* const Profile = R"(Использование:
  korlctl profile save ФАЙЛ [-m МОДУЛЬ] [--outputs]
  korlctl profile diff ФАЙЛ [-m МОДУЛЬ] [--json]
  korlctl profile apply ФАЙЛ [-m МОДУЛЬ | --all] [--report ОТЧЁТ] [--json]

Профиль: файл JSON с блоком настроек и четырьмя флагами выхода из сна,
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

  save   записать настройки модуля в профиль
  diff   сравнить модуль с профилем (код 1, если отличается)
  apply  настроить модуль и проверить чтением; --all: все подключённые модули
         одновременно, по строке на модуль; --report: то же в файл CSV или JSON
         (по расширению) с датой, временем и именем профиля.
         Код 0 только если проверены все модули.
)";

const char* const Calibrate = R"(Использование:
  korlctl calibrate shunt [--current-max А] [--resistance ОМ] [-m МОДУЛЬ]
  korlctl calibrate coef N [--current-max А] [--resistance ОМ] [-m МОДУЛЬ]
  korlctl calibrate reference МА [-m МОДУЛЬ]

  shunt      записать номинальный ток и сопротивление шунта
  coef       записать коэффициент (0..65535)
  reference  по эталонному току (мА) рассчитать новый коэффициент, как окно
             калибровки: текущий коэффициент * эталон / измеренный ток, дробная
             часть отбрасывается; и записать его
Параметры шунта, не заданные ключами, остаются модуля. Дробные числа пишутся
с десятичным разделителем языковых настроек (в русских: запятая).
)";

} // namespace

QString helpText(const QString& command) {
    const QString word = command.section(QLatin1Char(' '), 0, 0);
    const char* text = nullptr;
    if (word.isEmpty())
        text = General;
    else if (word == QLatin1String("list"))
        text = List;
    else if (word == QLatin1String("status"))
        text = Status;
    else if (word == QLatin1String("get"))
        text = Get;
    else if (word == QLatin1String("set"))
        text = Set;
    else if (word == QLatin1String("profile"))
        text = Profile;
    else if (word == QLatin1String("calibrate"))
        text = Calibrate;
    return text ? QString::fromUtf8(text) : QString();
}
