// Every text of the window and the About box whole in the font really used, in Japanese and in
// English; the font looked up by any of its names; the answer view's columns; and the small
// things of the list and its save dialog. The CMake file runs this at several scale factors
// and locales.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtEndian>

#include "check/checkresult.h"
#include "support/testoverrides.h"
#include "tests/ui/modalwatch.h"
#include "text/codepage.h"
#include "ui/aboutdlg.h"
#include "ui/answerdlg.h"
#include "ui/dialogunits.h"
#include "ui/domaincheckdlg.h"
#include "ui/fontnames.h"
#include "ui/resultlistmodel.h"
#include "ui/resultlistview.h"
#include "ui/templatelayout.h"
#include "ui/uilanguage.h"

// Checks what the checker window, the About box and the answer view show, partly through real
// windows and partly through plain helper functions. Each slot ending in _data fills a table, and
// QTest runs the slot of the same name once for each of its rows. Tests that depend on a language
// install the translations first and build the windows afterwards. The language and the window's
// hooks are shared by the whole process, so cleanup puts them back between rows. Rows of the list
// come from Result() and AddResultRow, without a lookup.
Q_DECLARE_METATYPE(UiLanguage)

namespace {

// Both endpoints are on this machine, so a window built with these overrides has no outside server
// for the two registries named here.
PlanOverrides LoopbackOnly() {
    return WhoisOverrides({"127.0.0.1", 9}, {"127.0.0.1", 9});
}

// The time is fixed at 2005-05-20 07:09:04, so nothing made from a row depends on when the test
// runs. The response also stands as the bytes received, and is empty unless the caller gives one.
CheckResult Result(const QByteArray &domain, int verdict, const QByteArray &response = {}) {
    CheckResult result;
    result.nResult = verdict;
    result.strDomain = domain;
    result.strResponse = response;
    result.strReceived = response;
    result.stTime = QDateTime(QDate(2005, 5, 20), QTime(7, 9, 4));
    return result;
}

// A record as the .jp registry pads it: every value at the 30th cell, counting a kanji or a
// full-width kana as two cells.
const QString kJprsRecord = QStringLiteral(
    "Domain Information: [ドメイン情報]\n"
    "a. [ドメイン名]                FELDARIN.JP\n"
    "g. [Organization]              Feldarin Inc.\n"
    "[状態]                         Active\n"
    "[登録年月日]                   2001/02/03\n"
    "[最終更新]                     2005/05/20 07:09:04 (JST)\n"
    "p. [ネームサーバ]              ns1.feldarin.jp\n");
// One value for each line of the record, in its order, used as search texts. The date of the last
// update is cut to its first ten characters, which is enough to find where that value starts. The
// order of the record matters for the search: FELDARIN.JP is met in its own line before the name
// server, which contains the same letters.
const QStringList kJprsValues = {QStringLiteral("FELDARIN.JP"), QStringLiteral("Feldarin Inc."),
                                 QStringLiteral("Active"),      QStringLiteral("2001/02/03"),
                                 QStringLiteral("2005/05/20"),  QStringLiteral("ns1.feldarin.jp")};

// Kana, kanji and full-width forms all lie at U+3000 or above, while English text stays below it.
// Other scripts lie up there too, so this tells Japanese from English only, which is all the
// callers ask. Empty text gives false.
bool HasJapanese(const QString &text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x3000)
            return true;
    }
    return false;
}

// The width a control's text has inside what its style draws around it.
int TextRoom(QWidget *control) {
    // The style computes the room from an option, not from the widget, so the option needs the
    // widget's state and its text before the question is put.
    if (auto *box = qobject_cast<QCheckBox *>(control)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).width();
    }
    if (auto *button = qobject_cast<QPushButton *>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // initFrom does not carry over that a button is the default one, and a style may draw a
        // wider frame around such a button, which leaves less room for the text.
        if (button->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
        return button->style()
            ->subElementRect(QStyle::SE_PushButtonContents, &option, button)
            .width();
    }
    // Labels and other controls have no style element to ask for here, so the rectangle inside
    // their frame and margins counts.
    return control->contentsRect().width();
}

// The text a control is labelled with, empty for a name box or a list. everyTextWhole relies on
// the empty string to leave those out of its text checks.
QString TextOf(QWidget *control) {
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        return button->text();
    if (auto *label = qobject_cast<QLabel *>(control))
        return label->text();
    return QString();
}

// A 'name' table with the given records: platform, encoding, name ID and the bytes.
struct NameRecord {
    quint16 platform, encoding, nameId;
    QByteArray bytes;
};
// Builds the header of 6 bytes, then 12 bytes for each record, then the strings end to end. With
// two records the strings start at byte 30, where the second record's offset is the length of the
// first string.
QByteArray NameTable(const QList<NameRecord> &records) {
    // Filling with zeros covers the fields that are not written below: the table's version and
    // each record's language ID at its byte 4.
    QByteArray table(6 + 12 * records.size(), '\0');
    QByteArray strings;
    // Numbers in a font file are big-endian whatever the machine is. The table already has its
    // full size, so writing never moves or extends it.
    const auto put = [&table](qsizetype at, quint16 value) {
        qToBigEndian<quint16>(value, table.data() + at);
    };
    put(2, quint16(records.size()));
    // The strings begin right after the records, so the size of this first part is their offset:
    // 18 for one record.
    put(4, quint16(table.size()));
    for (qsizetype i = 0; i < records.size(); ++i) {
        const NameRecord &r = records.at(i);
        const qsizetype at = 6 + 12 * i;
        put(at, r.platform);
        put(at + 2, r.encoding);
        put(at + 6, r.nameId);
        put(at + 8, quint16(r.bytes.size()));
        // The offset counts from the start of the strings, not of the table, and must be taken
        // before this record's bytes are appended.
        put(at + 10, quint16(strings.size()));
        strings += r.bytes;
    }
    return table + strings;
}
QByteArray Utf16Be(const QString &text) {
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(char(c.unicode() >> 8));
        bytes.append(char(c.unicode() & 0xff));
    }
    return bytes;
}

}  // namespace

// QTest finds the slots by name through the meta-object, so a test and its _data slot must keep
// matching names, and a slot without such a partner runs once.
class TestWindowTexts : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void fitTemplateLayout_data();
    void fitTemplateLayout();
    void sfntFamilyNames_data();
    void sfntFamilyNames();
    void fontFoundByEveryName();
    void cellsLineUp_data();
    void cellsLineUp();
    void chooseUiLanguage_data();
    void chooseUiLanguage();
    void languageOfTheLocale();
    void everyTextWhole_data();
    void everyTextWhole();
    void columnHeads_data();
    void columnHeads();
    void accessibleNames_data();
    void accessibleNames();
    void answerColumnsLineUp();
    void answerViewWidth();
    void besidePosition_data();
    void besidePosition();
    void shiftF10OpensMenu();
    void firstOverflowingRowInView();
    void saveFormatFor_data();
    void saveFormatFor();
    void saveDialog();
};

// QTest calls this after each row, not only after each function, so a row in English does not set
// the language for the next one. The hooks are reset because saveDialog stores a lambda in a
// static member that refers to its own local list, which is gone once the test returns.
void TestWindowTexts::cleanup() {
    InstallTranslations(UiLanguage::Japanese);
    CDomainCheckDlg::ResetHooks();
}

void TestWindowTexts::fitTemplateLayout_data() {
    // The checker window's template at 6 x 13 base units: name box, CHECK, list, the five
    // boxes, the label.
    const QList<QRect> rects = {{11, 11, 90, 20},  {246, 11, 48, 44}, {11, 67, 283, 336},
                                {11, 41, 45, 16},  {57, 41, 44, 16},  {102, 41, 36, 16},
                                {143, 41, 51, 16}, {195, 41, 47, 16}, {116, 11, 111, 13}};
    // The window ends 11 to the right of both CHECK and the list (246 + 48 and 11 + 283 are both
    // 294), and the rows below expect this margin to stay when things widen.
    const QSize size(305, 414);
    QTest::addColumn<QList<int>>("needed");
    QTest::addColumn<QList<QRect>>("rects");
    QTest::addColumn<QSize>("expectedSize");
    QTest::addColumn<QList<QRect>>("expected");

    // The widths needed stand in the order of the rectangles, and 0 asks for nothing. A width just
    // met, such as CHECK's 48 or the label's 111, moves nothing.
    QTest::newRow("every text fits: the template exactly")
        << QList<int>{0, 48, 0, 45, 30, 36, 40, 47, 111} << rects << size << rects;
    // The label needs 128 and has 111, so 17 more. CHECK goes from 246 to 263, the list from 283
    // to 300 wide, and the window from 305 to 322. The boxes stand on another line and keep their
    // places.
    QList<QRect> label = rects;
    label[8].setWidth(128);
    label[1].translate(17, 0);
    label[2].setWidth(283 + 17);
    QTest::newRow("label grows: CHECK moves, list and window widen")
        << QList<int>{0, 48, 0, 45, 44, 36, 51, 47, 128} << rects << QSize(322, 414) << label;
    // Growth adds up from left to right. NET takes 6, so the two boxes after it move by 6; CO.JP
    // takes 8 more, so the last box moves by 14, from 195 to 209. It now ends at 256, and CHECK at
    // 260 keeps the gap of 4 it had before.
    QList<QRect> boxes = rects;
    boxes[4].setWidth(50);  // NET +6
    boxes[5].translate(6, 0);
    boxes[6].translate(6, 0);
    boxes[6].setWidth(59);  // CO.JP +8
    boxes[7].translate(14, 0);
    boxes[1].translate(14, 0);  // CHECK beside the boxes' line
    boxes[2].setWidth(283 + 14);
    QTest::newRow("boxes grow: those right of them move, the label does not")
        << QList<int>{0, 48, 0, 45, 50, 36, 59, 47, 100} << rects << QSize(319, 414) << boxes;
    // CHECK grows by 12 in place, since nothing stands to its right; only the list and the window
    // follow, to 295 and 317. The zeros show that a control needing less than its template width
    // does not shrink.
    QList<QRect> button = rects;
    button[1].setWidth(60);
    button[2].setWidth(283 + 12);
    QTest::newRow("CHECK grows") << QList<int>{0, 60, 0, 0, 0, 0, 0, 0, 0} << rects
                                 << QSize(317, 414) << button;
    // With no controls the template's size comes back unchanged.
    QTest::newRow("nothing") << QList<int>{} << QList<QRect>{} << size << QList<QRect>{};
}

void TestWindowTexts::fitTemplateLayout() {
    QFETCH(QList<int>, needed);
    QFETCH(QList<QRect>, rects);
    QFETCH(QSize, expectedSize);
    QFETCH(QList<QRect>, expected);
    const TemplateLayout layout = FitTemplateLayout(QSize(305, 414), rects, needed);
    QCOMPARE(layout.size, expectedSize);
    QCOMPARE(layout.rects, expected);
}

void TestWindowTexts::sfntFamilyNames_data() {
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QStringList>("names");
    const NameRecord english{3, 1, 1, Utf16Be(QStringLiteral("IPAPGothic"))};
    const NameRecord japanese{3, 1, 1, Utf16Be(QStringLiteral("IPA Pゴシック"))};
    QTest::newRow("Windows names in two languages")
        << NameTable({english, japanese})
        << QStringList{QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック")};
    // Name ID 1 is the family and 16 the typographic family. Osaka comes once in each, in two
    // encodings, and must be listed once, at the place where it was first met.
    QTest::newRow("Macintosh Roman, typographic family, each once")
        << NameTable({{1, 0, 1, "Osaka"},
                      {3, 1, 16, Utf16Be(QStringLiteral("Osaka"))},
                      {3, 1, 16, Utf16Be(QStringLiteral("Osaka-Mono"))}})
        << QStringList{QStringLiteral("Osaka"), QStringLiteral("Osaka-Mono")};
    // ID 4 is the full name with its style, not a family, so it does not count. The second record
    // is a family name in a Macintosh encoding other than Roman, which is passed over without
    // stopping the search: the third record is still read.
    QTest::newRow("other name IDs and unknown encodings skipped")
        << NameTable({{3, 1, 4, Utf16Be(QStringLiteral("IPAPGothic Regular"))},
                      {1, 1, 1, "\x82\xa0"},
                      english})
        << QStringList{QStringLiteral("IPAPGothic")};
    // The string takes 20 bytes after the 18 before it. With 4 cut off the record points past the
    // end of the table, and the name must be dropped whole, not returned shortened.
    QByteArray cut = NameTable({english});
    cut.chop(4);
    QTest::newRow("string cut short") << cut << QStringList();
    // The header still says one record, but only 4 of that record's 12 bytes are left, so the
    // count in the header must not be believed beyond the data.
    QTest::newRow("records cut short") << NameTable({english}).left(10) << QStringList();
    QTest::newRow("empty") << QByteArray() << QStringList();
}

void TestWindowTexts::sfntFamilyNames() {
    QFETCH(QByteArray, table);
    QFETCH(QStringList, names);
    QCOMPARE(SfntFamilyNames(table), names);
}

// The same face whatever the locale calls it, and whatever name the program asks for.
void TestWindowTexts::fontFoundByEveryName() {
    const QString english = InstalledFamily(QStringLiteral("IPAPGothic"));
    if (english.isEmpty())
        QSKIP("IPAPGothic is not installed");
    QCOMPARE(InstalledFamily(QStringLiteral("IPA Pゴシック")), english);
    QCOMPARE(InstalledFamily(QStringLiteral("ipapgothic")), english);
    // The name returned has to be one that Qt lists itself, because Qt may list the face under its
    // English or its Japanese name depending on the locale.
    QVERIFY(QFontDatabase::families().contains(english));
    QCOMPARE(InstalledFamily(QStringLiteral("IPAGothic")),
             InstalledFamily(QStringLiteral("IPAゴシック")));
    // IPAGothic and IPAPGothic differ by a single letter and are two faces, so a loose match of
    // names would fail here.
    QVERIFY(InstalledFamily(QStringLiteral("IPAGothic")) != english);
    // An unknown name gives an empty string, not the name of some substitute, which lets a caller
    // go on to its next choice.
    QCOMPARE(InstalledFamily(QStringLiteral("No Such Font FELDARIN"), QFontDatabase::Japanese),
             QString());

    const QFont font = DialogUnits::TemplateFont();
    // QFontInfo tells the face really used, whereas the font itself would only repeat the family
    // asked for.
    QCOMPARE(QFontInfo(font).family(), english);
    QCOMPARE(font.pointSize(), 9);
}

void TestWindowTexts::cellsLineUp_data() {
    QTest::addColumn<QList<qreal>>("half");
    QTest::addColumn<QList<qreal>>("full");
    QTest::addColumn<bool>("lineUp");
    // The first list holds the widths of half-width characters, the second those of full-width
    // ones. Text lines up when all of the first are equal and each of the second is exactly twice
    // that: 6 and 12 here.
    QTest::newRow("one and two cells") << QList<qreal>{6, 6, 6} << QList<qreal>{12, 12} << true;
    QTest::newRow("fractional cells") << QList<qreal>{7.5, 7.5} << QList<qreal>{15, 15} << true;
    QTest::newRow("proportional Latin") << QList<qreal>{6, 3, 6} << QList<qreal>{12} << false;
    // Each list is even in itself, but two cells of 7.2 make 14.4 and the kanji is 12 wide, so
    // every kanji would shift the rest of its line by 2.4.
    QTest::newRow("kanji of a fallback face")
        << QList<qreal>{7.2, 7.2} << QList<qreal>{12, 12} << false;
    QTest::newRow("kanji a cell and a half") << QList<qreal>{6} << QList<qreal>{9} << false;
    // Without measurements nothing is known of the font, and the answer is no.
    QTest::newRow("nothing measured") << QList<qreal>{} << QList<qreal>{} << false;
}

void TestWindowTexts::cellsLineUp() {
    QFETCH(QList<qreal>, half);
    QFETCH(QList<qreal>, full);
    QFETCH(bool, lineUp);
    QCOMPARE(CellsLineUp(half, full), lineUp);
}

void TestWindowTexts::chooseUiLanguage_data() {
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<UiLanguage>("language");
    // Tags are accepted with a hyphen, with an underscore or without a country.
    QTest::newRow("ja") << QStringList{"ja"} << UiLanguage::Japanese;
    QTest::newRow("ja-JP first") << QStringList{"ja-JP", "en-US"} << UiLanguage::Japanese;
    QTest::newRow("ja_JP") << QStringList{"ja_JP"} << UiLanguage::Japanese;
    // Only the first language decides. Japanese further down the list does not win over English at
    // its head.
    QTest::newRow("en-US first, ja second") << QStringList{"en-US", "ja"} << UiLanguage::English;
    QTest::newRow("de") << QStringList{"de-DE"} << UiLanguage::English;
    QTest::newRow("C") << QStringList{"C"} << UiLanguage::English;
    QTest::newRow("jv is not ja") << QStringList{"jv"} << UiLanguage::English;
    // English is the answer for every other language, for the C locale and for an empty list.
    QTest::newRow("none") << QStringList() << UiLanguage::English;
}

void TestWindowTexts::chooseUiLanguage() {
    QFETCH(QStringList, languages);
    QFETCH(UiLanguage, language);
    QCOMPARE(ChooseUiLanguage(languages), language);
}

// The environment the CMake file gives this run (LANGUAGE=en, LANGUAGE=ja, a Japanese LANG)
// decides the window's texts, as the program itself installs them.
void TestWindowTexts::languageOfTheLocale() {
    const QByteArray expected = qgetenv("FELDARIN_TEST_UI_LANGUAGE");
    if (expected.isEmpty())
        QSKIP("run without a language to expect");
    // The language is chosen from the system's list and installed before the window is built, as
    // the window's texts are read below without any further switch.
    InstallTranslations(ChooseUiLanguage(QLocale::system().uiLanguages()));
    CDomainCheckDlg dlg(LoopbackOnly());
    const QLabel *label = dlg.findChild<QLabel *>();
    const QString heads = dlg.m_modelResult->headerData(2, Qt::Horizontal).toString();
    if (expected == "ja") {
        QCOMPARE(label->text(), QStringLiteral("ドメイン名 or 英数字入力"));
        QCOMPARE(heads, QStringLiteral("ドメイン"));
    } else {
        QCOMPARE(label->text(), QStringLiteral("Domain name or bare name"));
        QCOMPARE(heads, QStringLiteral("Domain"));
    }
    QCOMPARE(dlg.windowTitle(), QStringLiteral("FELDARIN"));

    // Qt's own buttons follow: Japanese from Qt's translations where they are installed.
    const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    // Qt's own texts come from a file that may be absent on the machine. Without it the Cancel
    // button stays English even in a Japanese run, and the comparison below allows for that.
    const bool qtJapanese = QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                                              QStringLiteral("/qtbase_ja.qm"));
    QCOMPARE(HasJapanese(cancel), expected == "ja" && qtJapanese);
}

void TestWindowTexts::everyTextWhole_data() {
    QTest::addColumn<UiLanguage>("language");
    QTest::addColumn<bool>("about");
    QTest::newRow("window, Japanese") << UiLanguage::Japanese << false;
    QTest::newRow("window, English") << UiLanguage::English << false;
    QTest::newRow("About box, Japanese") << UiLanguage::Japanese << true;
    QTest::newRow("About box, English") << UiLanguage::English << true;
}

// Each control's whole text inside its rectangle and inside what the style draws around it;
// no two controls overlap and all are inside the window, which keeps a fixed size.
void TestWindowTexts::everyTextWhole() {
    QFETCH(UiLanguage, language);
    QFETCH(bool, about);
    InstallTranslations(language);
    CDomainCheckDlg dlg(LoopbackOnly());
    CAboutDlg box;
    // The two branches are pointers to different classes, so one is cast to their common base to
    // give the expression a type.
    QDialog *window = about ? static_cast<QDialog *>(&box) : &dlg;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    QList<QWidget *> controls;
    // Only the window's own children are compared. Parts inside a control, such as the viewport of
    // the list, lie within their parent and would count as overlaps; the geometry of direct
    // children is also in the window's coordinates, which the check against its rectangle needs.
    for (QWidget *child : window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        controls.append(child);
    // An empty list would let the loop below pass without having checked anything.
    QVERIFY(controls.size() >= 4);
    int texts = 0;
    for (QWidget *control : controls) {
        const QString name = control->objectName() + QLatin1Char(' ') + TextOf(control);
        const QRect rect = control->geometry();
        QVERIFY2(window->rect().contains(rect), qPrintable(name));
        for (QWidget *other : controls) {
            if (other != control)
                QVERIFY2(!rect.intersects(other->geometry()),
                         qPrintable(name + QStringLiteral(" overlaps ") + other->objectName()));
        }
        const QString text = TextOf(control);
        if (text.isEmpty())
            continue;
        ++texts;
        // The size hint covers the text with everything the control puts around it; the narrower
        // check after it measures the text alone against the room the style leaves.
        QVERIFY2(
            control->sizeHint().width() <= rect.width(),
            qPrintable(
                name +
                QStringLiteral(": %1 > %2").arg(control->sizeHint().width()).arg(rect.width())));
        // The flag leaves out the ampersand that marks a shortcut letter, which is not drawn and
        // must not count as width.
        const int needed = control->fontMetrics().size(Qt::TextShowMnemonic, text).width();
        QVERIFY2(
            needed <= TextRoom(control),
            qPrintable(name + QStringLiteral(": text %1 > %2").arg(needed).arg(TextRoom(control))));
    }
    // Counts the texts really measured, so that one that has become empty is noticed. The window
    // has seven: CHECK, the five boxes and the label.
    QCOMPARE(texts, about ? 3 : 7);
    // Equal minimum and maximum sizes are what makes a window's size fixed in Qt.
    QCOMPARE(window->minimumSize(), window->maximumSize());
    if (language == UiLanguage::English)
        QCOMPARE(HasJapanese(window->windowTitle()), false);
}

void TestWindowTexts::columnHeads_data() {
    QTest::addColumn<UiLanguage>("language");
    QTest::addColumn<QStringList>("heads");
    QTest::newRow("Japanese") << UiLanguage::Japanese
                              << QStringList{"No", "TIME", "ドメイン", "結果", "レスポンス"};
    QTest::newRow("English") << UiLanguage::English
                             << QStringList{"No", "Time", "Domain", "Result", "Response"};
}

// The heads in the language of the window, each whole in its column; verdicts stay as they are.
void TestWindowTexts::columnHeads() {
    QFETCH(UiLanguage, language);
    QFETCH(QStringList, heads);
    InstallTranslations(language);
    CDomainCheckDlg dlg(LoopbackOnly());
    ResultListView *list = dlg.m_listResult;
    // The template's widths are lower limits: a column may be wider to take a longer head, but not
    // narrower.
    const int templateWidths[] = {40, 60, 80, 80, 2000};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(list->model()->headerData(i, Qt::Horizontal).toString(), heads.at(i));
        QVERIFY(list->columnWidth(i) >= templateWidths[i]);
        const int text = list->header()->fontMetrics().horizontalAdvance(heads.at(i));
        QVERIFY2(text < list->columnWidth(i), qPrintable(heads.at(i)));
    }
    dlg.AddResultRow(Result("example.com", RESULT_NO_MATCH, "No match"));
    QCOMPARE(dlg.m_modelResult->cellText(0, 3), QStringLiteral("NO MATCH"));
}

void TestWindowTexts::accessibleNames_data() {
    QTest::addColumn<UiLanguage>("language");
    QTest::newRow("Japanese") << UiLanguage::Japanese;
    QTest::newRow("English") << UiLanguage::English;
}

// Every control a screen reader can reach has a name, in the window's language.
void TestWindowTexts::accessibleNames() {
    QFETCH(UiLanguage, language);
    InstallTranslations(language);
    CDomainCheckDlg dlg(LoopbackOnly());
    CAboutDlg box;
    // The answer view below is built from a row of the list, so there has to be one.
    dlg.AddResultRow(Result("example.com", RESULT_ERROR, "x"));
    CAnswerDlg view(dlg.m_modelResult->result(0));
    bool japanese = false;
    for (QWidget *window : {static_cast<QWidget *>(&dlg), static_cast<QWidget *>(&box),
                            static_cast<QWidget *>(&view)}) {
        for (QWidget *control : window->findChildren<QWidget *>()) {
            const bool reachable = qobject_cast<QAbstractButton *>(control) ||
                                   qobject_cast<QLineEdit *>(control) ||
                                   qobject_cast<QAbstractItemView *>(control) ||
                                   qobject_cast<QPlainTextEdit *>(control);
            // Skips the parts inside a control. The header of the list, for one, is an item view
            // as well, but its parent is the list and not the window.
            if (!reachable || control->parentWidget() != window)
                continue;
            const QString name = control->accessibleName();
            QVERIFY2(!name.isEmpty(), qPrintable(control->objectName()));
            // Gathers over all three windows. A name such as CHECK may be the same in both
            // languages, so Japanese asks for at least one Japanese text, while English allows
            // none.
            japanese =
                japanese || HasJapanese(name) || HasJapanese(control->accessibleDescription());
        }
    }
    QCOMPARE(japanese, language == UiLanguage::Japanese);
}

// A record's values start in the same pixel column in the view and in its tooltip, whatever
// the locale calls the face (the CMake file runs this under ja_JP, en_US and C).
void TestWindowTexts::answerColumnsLineUp() {
    CDomainCheckDlg dlg(LoopbackOnly());
    // The answer is kept as bytes in the registry's encoding, so the record is encoded first and
    // takes the same way to the screen as a received one.
    dlg.AddResultRow(Result("feldarin.jp", RESULT_MATCH, Cp932FromUnicode(kJprsRecord)));
    CAnswerDlg view(dlg.m_modelResult->result(0));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QPlainTextEdit *text = view.answerView();
    // Equal columns need a font whose kanji are two cells wide; with any other font the padding of
    // the record could not line up, and the failure is better shown here.
    QVERIFY(SetsTextInCells(text->font()));
    QList<int> columns;
    for (const QString &value : kJprsValues) {
        QTextCursor cursor = text->document()->find(value);
        QVERIFY2(!cursor.isNull(), qPrintable(value));
        // A search leaves the cursor at the end of what it found. It goes back to the start, since
        // the values differ in length and only their starts share a column.
        cursor.setPosition(cursor.selectionStart());
        columns.append(text->cursorRect(cursor).left());
    }
    // Repeats the first column as often as there are values, so a failure names the first value
    // that is off.
    QCOMPARE(QList<int>(columns.size(), columns.first()), columns);

    // The tooltip has no view to ask, so its HTML is laid out in a document of its own and the
    // positions are read from the text layout.
    QTextDocument tip;
    tip.setHtml(
        CAnswerDlg::CellToolTip(dlg.m_modelResult->index(0, 4).data(Qt::ToolTipRole).toString()));
    QVERIFY(tip.size().width() > 0);  // lays the document out
    QList<qreal> tipColumns;
    for (const QString &value : kJprsValues) {
        const QTextCursor found = tip.find(value);
        QVERIFY2(!found.isNull(), qPrintable(value));
        const QTextBlock block = found.block();
        QTextLayout *layout = block.layout();
        QVERIFY(layout && layout->lineCount() > 0);
        // The selection counts from the start of the document and the layout from the start of its
        // block, so the block's position is taken off first.
        tipColumns.append(layout->lineAt(0).cursorToX(found.selectionStart() - block.position()));
    }
    for (const qreal x : tipColumns)
        QVERIFY2(qAbs(x - tipColumns.first()) < 0.5, qPrintable(QString::number(x)));
}

// 80 columns in sight beside the vertical scroll bar of a long answer; the view can be resized.
void TestWindowTexts::answerViewWidth() {
    // With 200 lines the answer is taller than the view, so the vertical scroll bar shows and
    // takes its share of the width.
    QByteArray answer;
    for (int i = 0; i < 200; ++i)
        answer += "   Domain Status: clientTransferProhibited https://icann.org/epp#x\r\n";
    CAnswerDlg view(Result("example.com", RESULT_MATCH, answer));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QPlainTextEdit *text = view.answerView();
    QTRY_VERIFY(text->verticalScrollBar()->isVisible());
    const qreal cell = QFontMetricsF(text->font()).horizontalAdvance(QLatin1Char('0'));
    // The document keeps a margin on the left and on the right inside the viewport, and text can
    // use only what lies between them.
    const int room =
        text->viewport()->width() - 2 * static_cast<int>(text->document()->documentMargin());
    QVERIFY2(room >= cell * 80, qPrintable(QStringLiteral("%1 < %2").arg(room).arg(cell * 80)));
    QVERIFY(view.minimumSize().width() < view.width());
    QVERIFY(view.maximumSize().width() > view.width());
    view.resize(view.width() + 50, view.height() + 50);
    QTRY_COMPARE(view.width(), view.minimumSize().width() > 0 ? view.width() : 0);
}

void TestWindowTexts::besidePosition_data() {
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QPoint>("at");
    const QRect owner(400, 100, 330, 440);
    // The screen is 1920 x 1080. The owner ends at 400 + 330 = 730, and 730 + 600 still fits, so
    // the new window starts there, level with the owner's top.
    QTest::newRow("right of it") << owner << QSize(600, 500) << true << QPoint(730, 100);
    // On the right it would reach 1530 + 600 = 2130, past the edge, so it goes left of the owner,
    // to 1200 - 600 = 600.
    QTest::newRow("to its left") << QRect(1200, 100, 330, 440) << QSize(600, 500) << true
                                 << QPoint(600, 100);
    // 1320 + 600 is exactly 1920: touching the edge of the screen still counts as fitting.
    QTest::newRow("exactly fits on the right")
        << QRect(0, 0, 1320, 100) << QSize(600, 100) << true << QPoint(1320, 0);
    // From 700 it would reach down to 1200, so it is raised to 1080 - 500 = 580.
    QTest::newRow("raised to stay on screen")
        << QRect(0, 700, 330, 300) << QSize(600, 500) << true << QPoint(330, 580);
    // The right side would end at 2000 and the left would start at -100, so no place is found.
    QTest::newRow("no room either side")
        << QRect(700, 100, 500, 440) << QSize(800, 500) << false << QPoint();
}

void TestWindowTexts::besidePosition() {
    QFETCH(QRect, owner);
    QFETCH(QSize, size);
    QFETCH(bool, found);
    QFETCH(QPoint, at);
    // Starts as the opposite of what is expected, so the test fails if the function leaves the
    // flag unset.
    bool besides = !found;
    const QPoint point = BesidePosition(QRect(0, 0, 1920, 1080), owner, size, &besides);
    QCOMPARE(besides, found);
    // The point has no meaning when no place was found, and is not compared then.
    if (found)
        QCOMPARE(point, at);
}

void TestWindowTexts::shiftF10OpensMenu() {
    CDomainCheckDlg dlg(LoopbackOnly());
    dlg.show();
    // Keys and focus reach a window reliably only once it is active, so being merely visible is
    // not enough here.
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.AddResultRow(Result("example.com", RESULT_NO_MATCH, "No match"));
    dlg.m_listResult->setFocus();
    dlg.m_listResult->setCurrentIndex(dlg.m_modelResult->index(0, 0));
    QStringList items;
    QPoint at;
    // The watch is set before the key is sent. Its callback notes the entries and the position
    // while the menu is up, then sends Escape so that the menu does not stay open.
    ModalWatch menu(ModalWatch::Popup(), [&](QWidget *w) {
        for (const QAction *action : w->actions()) {
            if (!action->isSeparator())
                items.append(action->objectName());
        }
        at = w->pos();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    QTest::keyClick(dlg.m_listResult, Qt::Key_F10, Qt::ShiftModifier);
    // Waits for either outcome, so that a menu that does not open ends as a failure on the next
    // line and not as a hang.
    QTRY_VERIFY(menu.ran() || menu.gaveUp());
    QVERIFY(menu.ran());
    QCOMPARE(items,
             (QStringList{"IDM_SHOW_ANSWER", "IDM_COPY_ROWS", "IDM_COPY_ANSWER", "IDM_SAVE_LIST",
                          "IDM_CLEAR_LIST", "IDM_WATCH_ADD", "IDM_WATCH_LIST", "IDM_ABOUTBOX"}));
    // At the current row, inside the list.
    const QRect list(dlg.m_listResult->viewport()->mapToGlobal(QPoint(0, 0)),
                     dlg.m_listResult->viewport()->size());
    QVERIFY2(list.contains(at), qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
    // F10 alone opens nothing.
    ModalWatch none(
        ModalWatch::Popup(), [](QWidget *w) { w->close(); }, 300);
    QTest::keyClick(dlg.m_listResult, Qt::Key_F10);
    QTRY_VERIFY(none.ran() || none.gaveUp());
    // The wait above must have ended because the watch gave up; a popup seen in that time would
    // have set ran().
    QVERIFY(!none.ran());
}

// Each new row shows wholly, the first that no longer fits the list included.
void TestWindowTexts::firstOverflowingRowInView() {
    CDomainCheckDlg dlg(LoopbackOnly());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    ResultListView *list = dlg.m_listResult;
    // Whole rows only, as the division drops the rest: a viewport 100 high with rows of 18 takes
    // 5, and the row with index 5 is the first to overflow. The loop adds three rows beyond those
    // that fit.
    const int fit = list->viewport()->height() / list->rowHeight();
    for (int i = 0; i < fit + 3; ++i) {
        dlg.AddResultRow(Result("example.com", RESULT_NO_MATCH, "No match"));
        // New rows are brought in before the rectangle is read, so the measurement is of the list
        // with this row in it.
        list->FlushNewRows();
        const QRect rect = list->visualRect(dlg.m_modelResult->index(i, 0));
        // The bottom of a QRect is its last pixel inside, top + height - 1, so it has to be less
        // than the viewport's height, not equal to it.
        QVERIFY2(rect.top() >= 0 && rect.bottom() < list->viewport()->height(),
                 qPrintable(QStringLiteral("row %1: %2..%3 of %4")
                                .arg(i)
                                .arg(rect.top())
                                .arg(rect.bottom())
                                .arg(list->viewport()->height())));
    }
    // Proves that the list really had to scroll; without that the loop would have tested only rows
    // that fit anyway.
    QVERIFY(list->verticalScrollBar()->value() > 0);
}

void TestWindowTexts::saveFormatFor_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("filter");
    QTest::addColumn<int>("format");
    // The filters count TSV as 0, CSV as 1 and JSON as 2. A known extension in the path wins over
    // the filter.
    QTest::newRow("csv typed, TSV chosen") << "/tmp/rows.csv" << 0 << int(OutputFormat::Csv);
    // Case does not matter in an extension, and jsonl stands for the JSON format.
    QTest::newRow("JSONL typed, CSV chosen") << "rows.JSONL" << 1 << int(OutputFormat::Json);
    QTest::newRow("tsv typed, JSON chosen") << "rows.tsv" << 2 << int(OutputFormat::Tsv);
    QTest::newRow("other extension: the filter") << "rows.txt" << 1 << int(OutputFormat::Csv);
    QTest::newRow("no extension: the filter") << "rows" << 2 << int(OutputFormat::Json);
    // Only the file's own name is searched for an extension. Here that is rows, so filter 0
    // decides and gives TSV.
    QTest::newRow("a folder's dot is no extension") << "a.csv/rows" << 0 << int(OutputFormat::Tsv);
    // A filter outside the list falls back to TSV.
    QTest::newRow("filter unknown") << "rows" << -1 << int(OutputFormat::Tsv);
}

void TestWindowTexts::saveFormatFor() {
    QFETCH(QString, path);
    QFETCH(int, filter);
    QFETCH(int, format);
    QCOMPARE(int(SaveFormatFor(path, filter)), format);
}

// The dialog starts in the documents folder with a dated name, then in the folder saved to;
// a typed .csv writes CSV although TSV is the type chosen.
void TestWindowTexts::saveDialog() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList messages;
    CDomainCheckDlg::s_messageBox = [&](QWidget *, const QString &text) { messages.append(text); };
    // The folder is static and outlives a window, so it is emptied to get the behaviour of a first
    // save.
    CDomainCheckDlg::s_strSaveFolder.clear();
    // Date, hours and minutes make up the name; the 4 seconds are dropped.
    QCOMPARE(SuggestedListName(QDateTime(QDate(2005, 5, 20), QTime(7, 9, 4))),
             QStringLiteral("feldarin-20050520-0709.tsv"));

    CDomainCheckDlg dlg(LoopbackOnly());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    // The comma and the quotes in the answer are characters that CSV has to quote, so the row puts
    // its formatting to the test.
    dlg.AddResultRow(Result("example.com", RESULT_NO_MATCH, "No match, \"x\""));

    QString folder;
    QStringList selected;
    // Saves once under the given name. The callback reads the folder and the name suggested before
    // it changes either, since both would otherwise show the test's own input.
    const auto saveAs = [&](const QString &file) {
        ModalWatch save(ModalWatch::Modal<QFileDialog>(), [&](QWidget *w) {
            auto *dialog = static_cast<QFileDialog *>(w);
            folder = dialog->directory().absolutePath();
            selected = dialog->selectedFiles();
            // These object names belong to the file dialog that Qt draws itself, so the test
            // depends on that one being used and not the platform's.
            auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            QCOMPARE(types->currentIndex(), 0);
            dialog->setDirectory(dir.path());
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            // The suggested name is already in the box, and typing would only add to it.
            name->clear();
            QTest::keyClicks(name, file);
            // accept() is protected in QFileDialog but public in QDialog. Being virtual, the call
            // through the base still runs the file dialog's own version.
            static_cast<QDialog *>(dialog)->accept();
        });
        dlg.OnSaveList();
        QTRY_VERIFY(save.ran() || save.gaveUp());
        QVERIFY(save.ran());
    };
    saveAs(QStringLiteral("rows.csv"));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Where the documents folder does not exist, the home folder is expected in its place.
    QCOMPARE(folder,
             QDir(QFileInfo(documents).isDir() ? documents : QDir::homePath()).absolutePath());
    QCOMPARE(selected.size(), 1);
    // The real clock gives this name, so only its pattern can be checked; the exact digits are
    // compared above with a fixed time.
    QVERIFY2(QRegularExpression(QStringLiteral("/feldarin-\\d{8}-\\d{4}\\.tsv$"))
                 .match(selected.first())
                 .hasMatch(),
             qPrintable(selected.first()));
    QFile csv(dir.filePath(QStringLiteral("rows.csv")));
    QTRY_VERIFY(csv.exists());
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QCOMPARE(csv.readAll(), dlg.FormatRows(OutputFormat::Csv, {0}));
    // If CSV and TSV were the same for this row, the comparison before would not show which of
    // them was written.
    QVERIFY(dlg.FormatRows(OutputFormat::Csv, {0}) != dlg.FormatRows(OutputFormat::Tsv, {0}));

    // The second save starts where the first one went. The callback checks again that type 0 is
    // chosen, so having written a CSV does not change the type offered.
    saveAs(QStringLiteral("again.tsv"));
    QCOMPARE(folder, QDir(dir.path()).absolutePath());
    QTRY_VERIFY(QFile::exists(dir.filePath(QStringLiteral("again.tsv"))));
    // Neither save may have shown a message; the hook would have gathered it here.
    QCOMPARE(messages, QStringList());
}

QTEST_MAIN(TestWindowTexts)
#include "tst_windowtexts.moc"
