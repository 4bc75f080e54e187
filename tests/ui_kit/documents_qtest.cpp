// The agreement documents: read whole from the assets and kept once read, a missing one failing
// with its path; and the Markdown view that shows them with the styles a screen gives.

#include "support/test_services.h"
#include "ui_kit/app_image.h"
#include "ui_kit/asset_texts.h"
#include "ui_kit/design_scale.h"
#include "ui_kit/markdown_view.h"

#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

using namespace talv;

namespace {

// The character format of the first run of the block whose text starts with `start`.
QTextCharFormat formatOf(QTextDocument *doc, const QString &start)
{
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        if (block.text().startsWith(start))
            return block.begin().fragment().charFormat();
    return {};
}

QTextCharFormat formatOfRun(QTextDocument *doc, const QString &text)
{
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().text() == text)
                return it.fragment().charFormat();
    return {};
}

} // namespace

class DocumentsTest final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        AppImage::setAssetRoot(QStringLiteral(":/assets/"));
        AssetTexts::forget();
    }

    // Each is read from its own file. Neither repeats its title as a first heading: the screens
    // that show them put the title above the text.
    void bothDocumentsAreMarkdownAmongTheAssets()
    {
        QFuture<QString> privacy = AssetTexts::loadPrivacyText();
        QFuture<QString> terms = AssetTexts::loadTermsText();
        QVERIFY(privacy.result().startsWith(QStringLiteral("本政策说明")));
        QVERIFY(terms.result().startsWith(QStringLiteral("欢迎使用")));
        for (const QString &text : {privacy.result(), terms.result()}) {
            QVERIFY(!text.startsWith(QLatin1Char('#')));
            QVERIFY(text.contains(QStringLiteral("\n## ")));
        }
        QCOMPARE(AssetTexts::loadAssetText(QStringLiteral("docs/tos.md")).result(), terms.result());
    }

    // A text once read is kept: it survives its file; a missing asset fails naming its path.
    void textsAreKeptAndMissingOnesFail()
    {
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("docs")));
        QFile file(root.filePath(QStringLiteral("docs/tos.md")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# 条款\n\n第一版");
        file.close();
        AppImage::setAssetRoot(root.path());

        QCOMPARE(AssetTexts::loadTermsText().result(), QStringLiteral("# 条款\n\n第一版"));
        QVERIFY(QFile::remove(file.fileName()));
        QCOMPARE(AssetTexts::loadTermsText().result(), QStringLiteral("# 条款\n\n第一版"));

        QFuture<QString> missing = AssetTexts::loadPrivacyText();
        QVERIFY(missing.isFinished());
        QVERIFY(assetTextError(missing).contains(QStringLiteral("docs/privacy.md")));
        // Failing once does not keep the failure: the file, once there, is read.
        QFile later(root.filePath(QStringLiteral("docs/privacy.md")));
        QVERIFY(later.open(QIODevice::WriteOnly));
        later.write("# 隐私");
        later.close();
        QCOMPARE(AssetTexts::loadPrivacyText().result(), QStringLiteral("# 隐私"));
    }

    // Paragraphs, list items and the two heading levels take the given styles at the window's
    // scale; deeper headings, bold runs and links keep the reader's own looks; a long text
    // scrolls.
    void markdownTakesTheGivenStyles()
    {
        DesignScale::setDesignSize({1000, 682});
        QWidget window;
        window.resize(1500, 900); // scale 1.5
        const QColor dim(255, 255, 255, 140);
        auto *view = new MarkdownView(
            {.paragraph =
                 MarkdownView::BlockStyle{{.color = dim, .fontSize = 12, .fontWeight = 300}, 1.7},
             .heading1 =
                 MarkdownView::BlockStyle{{.color = Qt::white, .fontSize = 18, .fontWeight = 400},
                                          2.5},
             .heading2 =
                 MarkdownView::BlockStyle{{.color = Qt::white, .fontSize = 14, .fontWeight = 300},
                                          2.5},
             .padding = {15, 5, 15, 0}},
            &window);
        view->setGeometry(0, 0, 900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QString text = QStringLiteral("# 标题一\n\n## 标题二\n\n### 标题三\n\n段落 **重点** 与 "
                                      "[链接](https://x.example)\n\n- 列表项\n\n");
        for (int i = 0; i < 80; ++i)
            text += QStringLiteral("更多的段落文字 %1\n\n").arg(i);
        view->setMarkdownText(text);
        QTextDocument *doc = view->document();

        const struct
        {
            QString start;
            int pixelSize;
            int weight;
            QColor color;
        } cases[] = {
            {QStringLiteral("标题一"), 27, 400, Qt::white},
            {QStringLiteral("标题二"), 21, 300, Qt::white},
            {QStringLiteral("段落"), 18, 300, dim},
            {QStringLiteral("列表项"), 18, 300, dim},
        };
        for (const auto &c : cases) {
            const QTextCharFormat format = formatOf(doc, c.start);
            QCOMPARE(format.intProperty(QTextFormat::FontPixelSize), c.pixelSize);
            QCOMPARE(format.fontWeight(), c.weight);
            QCOMPARE(format.foreground().color(), c.color);
            QCOMPARE(format.fontFamilies().toStringList(), QStringList{QStringLiteral("MiSans")});
        }
        QVERIFY(formatOf(doc, QStringLiteral("标题三")).intProperty(QTextFormat::FontPixelSize) ==
                0);
        QVERIFY(formatOfRun(doc, QStringLiteral("重点")).fontWeight() >= QFont::Bold);
        const QTextCharFormat link = formatOfRun(doc, QStringLiteral("链接"));
        QVERIFY(link.isAnchor());
        QVERIFY(link.foreground().color() != dim);
        QVERIFY(view->verticalScrollBar()->maximum() > 0);

        // A list steps in by its design measure at the window's scale, and its bullet takes the
        // item's size and colour.
        QCOMPARE(doc->indentWidth(), 24 * 1.5);
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            if (!block.textList())
                continue;
            QCOMPARE(block.charFormat().intProperty(QTextFormat::FontPixelSize), 18);
            QCOMPARE(block.charFormat().foreground().color(), dim);
        }
    }
};

TALV_QTEST_MAIN(DocumentsTest)
#include "documents_qtest.moc"
