// The two-digit number field with the mask "!99;1;0": its edit text stays two
// digits whatever the keys, the clipboard or the context menu do.
#include "TestApplication.h"
#include "forms/widgets/MaskEdit.h"

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QTest>
#include <QTimer>

using qsnap::TMaskEdit;

namespace {
// A select range for the rows: start and length; a length of 0 puts the caret at start.
struct Selection {
    int start = 0;
    int length = 0;
};
} // namespace
// Makes Selection a type that a test table column can hold. The macro specialises a Qt template,
// so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Selection)

class MaskEditTest : public QObject {
    Q_OBJECT

    // A field set up as the numbered-save window has it, holding `editText`.
    static void prepare(TMaskEdit &field, const QString &editText, Selection selection)
    {
        // The mask comes first so that the text passes through it. The selection comes last,
        // because setting the text of a line edit moves the caret and drops any selection.
        field.setEditMask(QStringLiteral("!99;1;0"));
        field.setText(editText);
        field.show();
        field.setFocus();
        if (selection.length > 0)
            field.setSelection(selection.start, selection.length);
        else
            field.setCursorPosition(selection.start);
    }

private slots:
    void startsAsTwoBlanks()
    {
        TMaskEdit field;
        field.setEditMask(QStringLiteral("!99;1;0"));
        field.setText(QStringLiteral("  "));
        // Two readings of the same content: EditText() shows a blank position as 0, while Text()
        // gives that position as a space.
        QCOMPARE(field.EditText(), QStringLiteral("00"));
        QCOMPARE(field.Text(), QStringLiteral("  "));
        QCOMPARE(field.maxLength(), 2);
    }

    void assigningText_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("editText");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty fills both") << "" << "00" << "  ";
        // Short text is aligned to the right: the 1 takes the second position and the first stays
        // blank.
        QTest::newRow("one digit goes right") << "1" << "01" << " 1";
        QTest::newRow("8 after 07") << "8" << "08" << " 8";
        // A 0 that was assigned cannot be told from a blank afterwards, so Text() returns a 1 and
        // a space.
        QTest::newRow("two digits stay") << "10" << "10" << "1 ";
        // Text that is too long loses its front. The remaining 00 then reads as two blanks.
        QTest::newRow("100 keeps its last two") << "100" << "00" << "  ";
        QTest::newRow("12345 keeps 45") << "12345" << "45" << "45";
        QTest::newRow("spaces are blanks") << " 7" << "07" << " 7";
        QTest::newRow("70 reads 7 and a blank") << "70" << "70" << "7 ";
        QTest::newRow("a letter is a blank") << "x3" << "03" << " 3";
    }
    void assigningText()
    {
        QFETCH(QString, value);
        QFETCH(QString, editText);
        QFETCH(QString, text);
        TMaskEdit field;
        field.setEditMask(QStringLiteral("!99;1;0"));
        field.setText(value);
        QCOMPARE(field.EditText(), editText);
        QCOMPARE(field.Text(), text);
    }

    void editing_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<Selection>("selection");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QTestEventList>("keys");
        QTest::addColumn<QString>("editText");
        QTest::addColumn<int>("caret");

        // The keys are only recorded here; editing() plays them later on the field it creates for
        // the row.
        auto typing = [](const QString &text) {
            QTestEventList keys;
            keys.addKeyClicks(text);
            return keys;
        };
        auto key = [](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QTestEventList keys;
            keys.addKeyClick(k, modifiers);
            return keys;
        };
        // A digit overwrites the position at the caret and moves on; nothing is inserted or
        // shifted. Here 00 becomes 50 and the caret goes from 0 to 1.
        QTest::newRow("5 on the first position of 00") << "00" << Selection{0} << "" << typing("5") << "50" << 1;
        QTest::newRow("0 then 5") << "00" << Selection{0} << "" << typing("05") << "05" << 2;
        QTest::newRow("a digit on the second position") << "12" << Selection{1} << "" << typing("7") << "17" << 2;
        // Caret 2 lies behind the last position, so there is nothing left to overwrite.
        QTest::newRow("a third digit is refused") << "12" << Selection{2} << "" << typing("3") << "12" << 2;
        // Without a selection, a refused key changes neither the text nor the caret.
        QTest::newRow("a letter is refused") << "12" << Selection{0} << "" << typing("a") << "12" << 0;
        QTest::newRow("a space is refused") << "12" << Selection{0} << "" << typing(" ") << "12" << 0;
        QTest::newRow("both selected, a digit") << "47" << Selection{0, 2} << "" << typing("5") << "50" << 1;
        // The selection is blanked even though the key is then refused: 47 becomes 00 and the
        // caret goes to the start of the selection. With a digit, as in the row above, the same
        // blanking is followed by an overwrite, giving 50.
        QTest::newRow("both selected, a letter blanks them") << "47" << Selection{0, 2} << "" << typing("x") << "00" << 0;
        QTest::newRow("both selected, two digits") << "47" << Selection{0, 2} << "" << typing("93") << "93" << 2;
        // Deleting blanks a position in place. The 7 does not move left, so 47 becomes 07, and the
        // caret stays where it was.
        QTest::newRow("Delete blanks the digit at the caret") << "47" << Selection{0} << "" << key(Qt::Key_Delete) << "07" << 0;
        QTest::newRow("Delete at the end does nothing") << "47" << Selection{2} << "" << key(Qt::Key_Delete) << "47" << 2;
        // Backspace blanks the position before the caret and steps onto it: from caret 2 the 7 is
        // blanked, leaving 40 and caret 1.
        QTest::newRow("Backspace blanks the digit before") << "47" << Selection{2} << "" << key(Qt::Key_Backspace) << "40" << 1;
        QTest::newRow("Backspace at the start does nothing") << "47" << Selection{0} << "" << key(Qt::Key_Backspace) << "47" << 0;
        QTest::newRow("Delete on both selected") << "47" << Selection{0, 2} << "" << key(Qt::Key_Delete) << "00" << 0;
        // With a selection, Backspace blanks just the selected position and leaves the 4 before it
        // alone.
        QTest::newRow("Backspace on the second selected") << "47" << Selection{1, 1} << "" << key(Qt::Key_Backspace) << "40" << 1;
        // In a plain line edit this shortcut removes text back to the start of the word, which
        // would leave the field short. Here it must act like a simple Backspace.
        QTest::newRow("Ctrl+Backspace leaves two characters") << "47" << Selection{2} << "" << key(Qt::Key_Backspace, Qt::ControlModifier) << "40" << 1;
        QTest::newRow("Cut blanks what it takes") << "47" << Selection{0, 2} << "" << key(Qt::Key_X, Qt::ControlModifier) << "00" << 0;
        QTest::newRow("paste two digits") << "00" << Selection{0} << "93" << key(Qt::Key_V, Qt::ControlModifier) << "93" << 2;
        // Pasting differs from typing: a letter uses up a position as a blank instead of being
        // refused. The 9 goes to position 0, x blanks position 1, and the caret ends at 2.
        QTest::newRow("paste refuses a letter as a blank") << "11" << Selection{0} << "9x" << key(Qt::Key_V, Qt::ControlModifier) << "90" << 2;
        // From caret 1 only one position is left. The 1 takes it, and the 2 and 3 are dropped.
        QTest::newRow("paste stops at the last position") << "00" << Selection{1} << "123" << key(Qt::Key_V, Qt::ControlModifier) << "01" << 2;
        // Both positions are blanked before the 5 is placed, so the second shows 0 and not the old
        // 7.
        QTest::newRow("paste over both selected") << "47" << Selection{0, 2} << "5" << key(Qt::Key_V, Qt::ControlModifier) << "50" << 1;
        QTest::newRow("Shift+Insert pastes the same way") << "00" << Selection{1} << "8" << key(Qt::Key_Insert, Qt::ShiftModifier) << "08" << 2;
        QTest::newRow("undo cannot bring back a shorter text") << "47" << Selection{0} << "" << key(Qt::Key_Z, Qt::ControlModifier) << "47" << 0;
    }
    void editing()
    {
        QFETCH(QString, start);
        QFETCH(Selection, selection);
        QFETCH(QString, clipboard);
        QFETCH(QTestEventList, keys);
        QFETCH(QString, editText);
        QFETCH(int, caret);
        // Set for each row, with an empty text too, so that no row can paste what an earlier one
        // left behind.
        QGuiApplication::clipboard()->setText(clipboard);
        TMaskEdit field;
        prepare(field, start, selection);
        keys.simulate(&field);
        QCOMPARE(field.EditText(), editText);
        QCOMPARE(field.cursorPosition(), caret);
    }

    void refusesAFullWidthDigit()
    {
        TMaskEdit field;
        prepare(field, QStringLiteral("12"), {0});
        // The full-width 5 is a digit by its Unicode category, so QChar::isDigit() would accept
        // it; the field has to be stricter. The event is built by hand because the character lies
        // outside ASCII.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("５"));
        QApplication::sendEvent(&field, &press);
        QCOMPARE(field.EditText(), QStringLiteral("12"));
    }

    void cutPutsTheDigitsOnTheClipboard()
    {
        // Emptied first, so that a 47 found afterwards can only come from the cut.
        QGuiApplication::clipboard()->clear();
        TMaskEdit field;
        prepare(field, QStringLiteral("47"), {0, 2});
        QTest::keyClick(&field, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("47"));
    }

    void contextMenuKeepsTheMask_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("editText");
        // The command is compared with the action's text exactly, including the ampersand that
        // marks the mnemonic.
        QTest::newRow("Delete") << "Delete" << "" << "00";
        QTest::newRow("Cut") << "Cu&t" << "" << "00";
        // Follows the same rule as the keyboard paste: 47 is blanked, 3 takes the first position
        // and the letter blanks the second, giving 30.
        QTest::newRow("Paste") << "&Paste" << "3a" << "30";
    }
    void contextMenuKeepsTheMask()
    {
        QFETCH(QString, command);
        QFETCH(QString, clipboard);
        QFETCH(QString, editText);
        // The text has to be there before the menu opens, as the Paste action must be enabled by
        // then.
        if (!clipboard.isEmpty())
            QGuiApplication::clipboard()->setText(clipboard);
        TMaskEdit field;
        prepare(field, QStringLiteral("47"), {0, 2});
        // Stays false if the menu has no such command, so a missing entry fails the test by
        // itself.
        bool chosen = false;
        // Queued before the event is sent, because it has to run while the menu is open. The check
        // of chosen directly after sendEvent() relies on that call returning only when the menu
        // has been dealt with.
        QTimer::singleShot(0, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction *action : menu->actions()) {
                if (action->text() == command) {
                    QVERIFY(action->isEnabled());
                    action->trigger();
                    chosen = true;
                }
            }
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), field.mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(&field, &event);
        QVERIFY(chosen);
        QCOMPARE(field.EditText(), editText);
    }

    void refusesDroppedText()
    {
        TMaskEdit field;
        // A plain line edit accepts drops and inserts the dropped text, which could break the
        // two-digit form.
        QVERIFY(!field.acceptDrops());
    }
};

QSNAP_TEST_MAIN(MaskEditTest)
#include "tst_maskedit.moc"
