// The document loader and its line reader: the dialect, errors, the skip handler, include lines
// and node classes.
#include "support/uAdvXML.h"

#include "platform/ClassRegistry.h"
#include "platform/Exceptions.h"
#include "tests/common/FailingStream.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using platform::EFOpenError;
using platform::EListError;
using platform::EReadError;
using platform::TComponent;
using platform::TStringStream;

namespace {

// A tree as text: tag=value, children in braces.
std::string Dump(TAdvXML* node) {
    // Gives tag=value with the children in braces. The value part is left out when empty and the
    // braces when there are no children, so a node with no tag name but a value prints as
    // "=value".
    std::string text = node->GetTagName();
    if (!node->GetValue().empty())
        text += "=" + node->GetValue();
    const auto& children = node->GetChildren();
    if (children.empty())
        return text;
    text += "{";
    for (size_t i = 0; i < children.size(); ++i)
        text += (i ? ", " : "") + Dump(children[i]);
    return text + "}";
}

// Creates a fresh root for each load. The buffer size is set before loading, so the same text can
// be read in blocks of any size.
TAdvXMLPtr Load(const std::string& data, int bufferSize = 65535) {
    TAdvXMLPtr root(new TAdvXML(nullptr));
    root->SetBufferSize(bufferSize);
    TStringStream stream(data);
    root->LoadFromStream(stream);
    return root;
}

// name labels a failure, data is the loader input, and tree is the expected Dump of the loaded
// root.
struct DialectCase {
    const char* name;
    std::string data;
    std::string tree;
};

// Each row pairs input text with the tree Dump must give. The NUL row passes its length, 19,
// because a std::string built from a char pointer stops at the first zero byte. Its literal is
// split after "\0" so that the octal escape does not take the '2' as a further digit.
const DialectCase kDialect[] = {
    // Line ends and bytes that are not text.
    {"crlf", "<r>\r\n<a>1</a>\r\n</r>\r\n", "r{a=1}"},
    {"lf", "<r>\n<a>1</a>\n</r>", "r{a=1}"},
    {"cr", "<r>\r<a>1</a>\r</r>", "r{a=1}"},
    {"form feed splits", "<r>\f<a>1</a>\f</r>", "r{a=1}"},
    {"nul vanishes",
     std::string("<r>\n<a>1\0"
                 "2</a>\n</r>",
                 19),
     "r{a=12}"},
    {"blank lines and indent", "<r>\n \t \n\n\t  <a>1</a>\n</r>", "r{a=1}"},
    // Lines that are never elements.
    {"comment block", "<r>\n<!-- x\n<a>1</a>\n-->tail\n<b>2</b>\n</r>", "r{b=2}"},
    {"one-line comment", "<r>\n<!-- c --> <a>1</a>\n<b>2</b>\n</r>", "r{b=2}"},
    {"comment opened inside a comment", "<r>\n<!--\n<!--\n-->\n<a>1</a>\n-->\n<b>2</b>\n</r>",
     "r{b=2}"},
    {"comment unclosed at the end", "<r>\n<a>1</a>\n<!--\n<b>2</b>\n", "r{a=1}"},
    {"comment marker inside a line", "<r>\nx <!-- y\n</r>", "r{=x <!-- y}"},
    {"slashes and processing lines", "<r>a\n// note\nb\n<?pi?>\nc\n</r>", "r=a b c"},
    // Directives without a skip handler.
    {"conditional lines vanish", "<r>\n{$ifdef DEBUG}\n<a>1</a>\n{$ENDIF}\n</r>", "r{a=1}"},
    {"directive keeps what follows its word", "<r>\n{$I file.inc}\n</r>", "r= file.inc}"},
    {"directive without a blank stays whole", "<r>\n{$ifdef}\n</r>", "r= {$ifdef}"},
    {"blank at the third position", "<r>\n{$ ifdef X}\n</r>", "r= {$ ifdef X}"},
    {"directive hiding an element", "<r>\n{$x <a>1</a>\n</r>", "r{a=1}"},
    {"include line without an extension", "<r>\n<XML_INCLUDE file=\"a.xml\"/>\n</r>",
     "r{XML_INCLUDE}"},
    // Encodings.
    {"utf-8 declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\xC5\x91</r>", "r=\xF5"},
    {"utf-8 with blanks and single quotes", "<?xml encoding = 'utf-8' ?>\n<r>\xC5\x91</r>",
     "r=\xF5"},
    {"unquoted encoding loses a letter", "<?xml encoding=utf-8?>\n<r>\xC5\x91</r>", "r=\xC5\x91"},
    {"no declaration", "<r>\xC5\x91</r>", "r=\xC5\x91"},
    {"second declaration ignored",
     "<?xml encoding=\"windows-1250\"?>\n<?xml encoding=\"utf-8\"?>\n<r>\xC5\x91</r>",
     "r=\xC5\x91"},
    {"declaration after the first element",
     "<r>\xC5\x91\n<?xml encoding=\"utf-8\"?>\n<a>\xC5\x91</a>\n</r>", "r=\xC5\x91{a=\xF5}"},
    {"malformed utf-8", "<?xml encoding=\"utf-8\"?>\n<r>x\xFFy \xE2\x82\xAC</r>", "r=x?y ?"},
    // Base64 values.
    {"base64 value", "<r>\n<a>!BASE64!SGVsbG8=</a>\n</r>", "r{a=Hello}"},
    {"base64 root value", "<r>!BASE64!SGVs\n</r>", "r=Hel"},
    {"lower-case marker", "<r>\n<a>!base64!SGVsbG8=</a>\n</r>", "r{a=!base64!SGVsbG8=}"},
    {"marker on a text line", "<r>\n<a>\n!BASE64!SGVsbG8=\n</a>\n</r>", "r{a= !BASE64!SGVsbG8=}"},
    // Constants.
    {"constant", "<r>\n<Const>\n<Name>Veltrix</Name>\n</Const>\n<a>:name</a>\n<b>:x</b>\n</r>",
     "r{Const{Name=Veltrix}, a=Veltrix, b=:x}"},
    {"constant read later", "<r>\n<a>:Name</a>\n<Const>\n<Name>V</Name>\n</Const>\n</r>",
     "r{a=:Name, Const{Name=V}}"},
    {"constant not under the root",
     "<r>\n<x>\n<Const>\n<Name>V</Name>\n</Const>\n<a>:Name</a>\n</x>\n</r>",
     "r{x{Const{Name=V}, a=:Name}}"},
    {"constant referring to a constant", "<r>\n<Const>\n<A>1</A>\n<B>:A</B>\n</Const>\n</r>",
     "r{Const{A=1, B=1}}"},
    {"root value names a constant", "<r>:Name\n<Const>\n<Name>V</Name>\n</Const>\n</r>",
     "r=:Name{Const{Name=V}}"},
    // Class elements without node classes.
    {"class ending Srv", "<r>\n<Class>TFooSrv</Class>\n</r>", "r{Class=TFooCli}"},
    {"class ending cli", "<r>\n<CLASS>TFoocli</CLASS>\n</r>", "r{CLASS=TFooSrv}"},
    {"class with attributes is ordinary", "<r>\n<Class a=\"1\">TFooSrv</Class>\n</r>",
     "r{Class=TFooSrv}"},
    // Opening and closing.
    {"self-closing", "<r>\n<a/>\n<b />\n<c>x</c>\n</r>", "r{a, b, c=x}"},
    {"two tags with a closing one", "<r>\n<a>x<b>y</b>\n<c><d>y</d>\n</r>", "r{a=x, c}"},
    {"two tags without a closing one", "<r>\n<a>x<b>y\n</r>", "r{a=x<b>y}"},
    {"closing line closes the innermost", "<r>\n<a>\n<b>1\n</zzz>\n<c>2</c>\n</r>",
     "r{a{b=1, c=2}}"},
    {"text before a closing tag is dropped", "<r>\n<a>1\ntext</a>\n</r>", "r{a=1}"},
    {"lines after the root are not read", "<r>\n</r>\n<a>1</a>", "r"},
    {"root never closes", "<r>\n<a>1\n<b>2", "r{a=1{b=2}}"},
    {"less-than without greater-than", "<r>\n<broken\n<b>1</b>\n</r>\n</r>", "r{=<broken{b=1}}"},
    {"slash-greater without less-than", "<r>\nname/>\n</r>", "r{name}"},
    {"text lines join with blanks", "<r>\n<a>one\ntwo\nthree\n</a>\n</r>", "r{a=one two three}"},
    {"text below an empty value", "<r>\n<a>\ntwo\n</a>\n</r>", "r{a= two}"},
    {"text before the root is dropped", "hello\n<r>x</r>", "r=x"},
    {"blank before a closing tag stays", "<r>\n<a> x </a>\n</r>", "r{a=x }"},
    {"attributes leave the tag name", "<r>\n<Item Id=\"1\" Name=\"x\">v</Item>\n</r>", "r{Item=v}"},
};

// Buffers of 1, 2, 5 and 16 bytes cut tags, markers and line ends across reads, so every row must
// give the same tree regardless of where the blocks end.
TEST(LoaderDialect, ReadsEveryConstructAtAnyBufferSize) {
    for (const auto& c : kDialect)
        for (int bufferSize : {65535, 1, 2, 5, 16})
            EXPECT_EQ(Dump(Load(c.data, bufferSize).get()), c.tree)
                << c.name << ", buffer " << bufferSize;
}

// The expected attributes are "name=value" with lower-cased names. A repeated name replaces the
// earlier value, an empty value drops the attribute, and a value may contain '='. An unclosed
// double quote keeps the rest of the line, and single quotes stay in the value.
TEST(LoaderDialect, AttributesGoToTheirNode) {
    struct Case {
        std::string tagText;
        std::string tagName;
        std::vector<std::string> attributes;
    } cases[] = {
        {"Item Id=\"1\" NAME=\"x y\"", "Item", {"id=1", "name=x y"}},
        {"Item id=\"1\" ID=\"2\"", "Item", {"id=2"}},
        {"Item id=\"1\" id=\"\"", "Item", {}},
        {"Item note=\"a=b\"", "Item", {"note=a=b"}},
        {"Item open=\"x", "Item", {"open=x"}},
        {"Item id='1'", "Item", {"id=1'"}},
        // A name glued to the tag takes the tag with it.
        {"Item=\"1\"", "", {"item=1"}},
        {"Item id= \"1\"", "Item1\"", {}},
    };
    for (const auto& c : cases) {
        // Every case closes with </x>, and the element still loads as the root's first child.
        TAdvXMLPtr root = Load("<r>\n<" + c.tagText + ">v</x>\n</r>");
        TAdvXML* node = root->GetChildren().at(0);
        EXPECT_EQ(node->GetTagName(), c.tagName) << c.tagText;
        EXPECT_EQ(node->GetAttributes(), c.attributes) << c.tagText;
    }
    // The root element's own tag text is split into its name and attributes in the same way.
    TAdvXMLPtr root = Load("<Root Version=\"2\">\n</Root>");
    EXPECT_EQ(root->GetTagName(), "Root");
    EXPECT_EQ(root->GetAttributes(), std::vector<std::string>{"version=2"});
}

TEST(LoaderDialect, LoadingAgainReplacesTheWholeContent) {
    TAdvXMLPtr root = Load("<r a=\"1\">\n<x/>\n<y/>\n</r>");
    TGrabeList* kept = root->TagsByName("x");
    (void)kept; // freed by the next load
    // The second load must replace the tag, attributes and children, and free the list TagsByName
    // handed out.
    TStringStream second("<s>\n<z/>\n</s>");
    root->LoadFromStream(second);
    EXPECT_EQ(Dump(root.get()), "s{z}");
    EXPECT_TRUE(root->GetAttributes().empty());
    EXPECT_FALSE(root->HasTag("x"));
    // No grabbed lists remain, so the list kept above is not deleted here.
    EXPECT_TRUE(root->GetGrabbed().empty());
}

// The data holds a slash line, a blank line and a processing line but no element. The node keeps
// its tag and value, while its child is gone.
TEST(LoaderDialect, DataWithoutElementsKeepsTheNodesTexts) {
    TAdvXMLPtr root(new TAdvXML(nullptr));
    root->SetTagName("old");
    root->SetValue("v");
    root->AddTag("child");
    TStringStream stream("// nothing\n\n<?xml?>\n");
    root->LoadFromStream(stream);
    EXPECT_EQ(Dump(root.get()), "old=v");
}

TEST(LoaderDialect, StopsReadingTheStreamWhenTheRootCloses) {
    TAdvXMLPtr root(new TAdvXML(nullptr));
    root->SetBufferSize(8);
    // "<r/>\n<a>" is exactly 8 bytes, so the root closes inside the first block.
    TStringStream stream("<r/>\n<a>1</a>\n<b>2</b>\n");
    root->LoadFromStream(stream);
    EXPECT_EQ(stream.GetPosition(), 8); // behind the last block read
}

// TagsByName returns a list the caller deletes, and TagByName returns the first match.
TEST(LoaderDialect, ReadsAFileOfTheManifestKind) {
    TAdvXMLPtr root(new TAdvXML(nullptr));
    root->LoadFromFile(VELTRIX_TEST_DATA "/xml/veltrixcheck.xml");
    // "\\n" is a backslash followed by n, so the escape is kept as text in the value.
    EXPECT_EQ(root->TagByName("msg")->GetValue(),
              "Friss\xEDt\xE9s el\xE9rhet\xF5.\\nK\xF6sz\xF6nj\xFCk!");
    TGrabeList* entries = root->TagsByName("Verzio");
    ASSERT_EQ(entries->Count(), 2);
    TAdvXML* first = entries->Items(0);
    EXPECT_EQ(first->GetValue(), "2.1.0.120");
    EXPECT_EQ(first->TagByName("MinBuild")->GetValue(), "2.1.0.108");
    // A list taken from a child node is left to that node rather than deleted here.
    TGrabeList* ids = first->TagByName("Linkin")->TagsByName("ID");
    ASSERT_EQ(ids->Count(), 2);
    EXPECT_EQ(ids->Items(1)->GetValue(), "1021 #(n\xE9vjegy)");
    EXPECT_EQ(entries->Items(1)->TagByName("url")->GetValue(), "http://update.example/2.1.0.130/");
    delete entries; // ids stays with its node
}

TEST(LoaderDialect, ReadsADeclaredUtf8File) {
    TAdvXMLPtr root(new TAdvXML(nullptr));
    root->LoadFromFile(VELTRIX_TEST_DATA "/xml/metadata-utf8.xml");
    // UTF-8 lines become ISO-8859-2: "ő" is 0xF5 there.
    EXPECT_EQ(root->TagByName("SajatKonyvtarKiindulasiPontja")->GetValue(),
              "C:\\Veltrix\\F\xF5szerver");
}

// ---- errors -----------------------------------------------------------------------------------

TEST(LoaderErrors, AFileThatCannotBeOpenedLeavesTheNodeUntouched) {
    // The tree loaded first must survive the failed open.
    TAdvXMLPtr root = Load("<r>\n<a>1</a>\n</r>");
    const std::string name = VELTRIX_TEST_DATA "/xml/missing.xml";
    try {
        root->LoadFromFile(name);
        ADD_FAILURE();
    } catch (const EFOpenError& e) {
        // The message carries the full path that was asked for.
        EXPECT_EQ(e.Message(), "Cannot open file " + name);
    }
    // The open fails before the existing content is touched.
    EXPECT_EQ(Dump(root.get()), "r{a=1}");
}

// The comment line reads fine, then the closing line arrives with no element open. This throws
// EListError with index -1.
TEST(LoaderErrors, AClosingLineBeforeTheRootFailsWithTheListError) {
    TAdvXMLPtr root = Load("<r>\n<a>1</a>\n</r>");
    TStringStream stream("<!-- -->\n</a>\n<r>\n<b/>\n</r>");
    try {
        root->LoadFromStream(stream);
        ADD_FAILURE();
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (-1)");
    }
    // Unlike the failed open, here the old children are already gone, so the content was cleared
    // before reading started.
    EXPECT_TRUE(root->GetChildren().empty());
}

// Each line opens a nested <a> holding its number, and the two closing lines leave most levels
// open. The root is the outermost <a>, so the deepest node is at level depth - 1 and holds depth -
// 1.
TEST(LoaderDialect, DocumentsOfAnyDepthLoadAndFree) {
    // Far deeper than a recursion per level could take: loading, marking, clearing and freeing
    // each walk the tree with a stack of their own.
    constexpr size_t depth = 200000;
    std::string data;
    for (size_t i = 0; i < depth; ++i)
        data += "<a>" + std::to_string(i) + "\n";
    data += "</a>\n</a>\n";
    TAdvXMLPtr root = Load(data);
    TAdvXML* deepest = root.get();
    while (!deepest->GetChildren().empty())
        deepest = deepest->GetChildren().back();
    EXPECT_EQ(deepest->GetLevel(), static_cast<int>(depth - 1));
    EXPECT_EQ(deepest->GetValue(), std::to_string(depth - 1));
    EXPECT_EQ(deepest->GetPath().size(), 2 * depth - 1);
    // A subtree freed alone leaves its parent, which frees the rest with the root.
    TAdvXML* middle = root->GetChildren().front();
    for (size_t i = 0; i < depth / 2; ++i)
        middle = middle->GetChildren().front();
    TAdvXML* above = middle->GetParent();
    // Freeing a subtree must detach it from its parent, both from the child list and from the
    // parent's tag-name index.
    TComponent::Free(middle);
    EXPECT_TRUE(above->GetChildren().empty());
    EXPECT_EQ(above->TagByName("a"), nullptr);
    // Resetting the root frees the upper half of the tree that is left.
    root.reset();
    TAdvXMLPtr again = Load(data);
    // Clear on a freshly loaded deep tree must empty it without recursing per level.
    again->Clear();
    EXPECT_TRUE(again->GetChildren().empty());
}

// With 4-byte blocks many reads happen, and the handler skips every block it is asked about.
TEST(LoaderErrors, AStreamFailureKeepsWhatWasReadAndEndsTheSkip) {
    TAdvXMLPtr root(new TAdvXML(nullptr));
    root->SetBufferSize(4);
    root->SetOnSkipBlock([](const std::string&) { return true; });
    // The first 36 bytes of this text end just after the <c/> line, inside the block being
    // skipped.
    veltrixtest::TFailingStream stream("<r>\n<a>one\ntwo\n{$ifdef X}\n<b/>\n<c/>\n{$endif}\n</r>",
                                       36);
    // The read error propagates, yet the skip state is reset and the lines read before the block
    // stay in the tree.
    EXPECT_THROW(root->LoadFromStream(stream), EReadError);
    EXPECT_FALSE(root->IsSkipping());
    EXPECT_EQ(Dump(root.get()), "r{a=one two}");
}

// ---- the skip handler, the extension, node classes, events ------------------------------------

TEST(LoaderExtensions, TheSkipHandlerDecidesBlocks) {
    // name labels a failure, data is the input, and tree is the expected Dump.
    struct Case {
        const char* name;
        std::string data;
        std::string tree;
    } cases[] = {
        {"skipped and kept",
         "<r>\n{$ifdef SKIP}\n<a/>\n{$endif}\n{$ifdef KEEP}\n<b/>\n{$endif}\n"
         "<c/>\n</r>",
         "r{b, c}"},
        {"ends on its own line", "<r>\n{$ifdef SKIP}\n<a/>\n{$ENDIF}\n<b/>\n</r>", "r{b}"},
        {"nested blocks are skipped whole",
         "<r>\n{$ifdef SKIP}\n{$ifdef KEEP}\n<a/>\n{$endif}\n<b/>\n{$endif}\n<c/>\n</r>", "r{c}"},
        {"a skipped block inside a kept one",
         "<r>\n{$ifdef KEEP}\n{$ifdef SKIP}\n<a/>\n{$endif}\n<b/>\n{$endif}\n<c/>\n</r>",
         "r{b, c}"},
        {"comments inside a skipped block",
         "<r>\n{$ifdef SKIP}\n<!--\n{$endif}\n-->\n<a/>\n{$endif}\n<b/>\n</r>", "r{b}"},
        {"unended block runs to the end", "<r>\n<a/>\n{$ifdef SKIP}\n<b/>\n</r>", "r{a}"},
    };
    // The handler skips only the symbol SKIP. Every case must ask it at least once and end with no
    // skip in progress, even when a block is never ended.
    for (const auto& c : cases) {
        std::vector<std::string> asked;
        TAdvXMLPtr root(new TAdvXML(nullptr));
        // asked collects every symbol the loader passes, so a test can see that the handler was
        // consulted.
        root->SetOnSkipBlock([&](const std::string& symbol) {
            asked.push_back(symbol);
            return symbol == "SKIP";
        });
        TStringStream stream(c.data);
        root->LoadFromStream(stream);
        EXPECT_EQ(Dump(root.get()), c.tree) << c.name;
        EXPECT_FALSE(root->IsSkipping()) << c.name;
        EXPECT_FALSE(asked.empty()) << c.name;
    }
}

// The handler reads the tree while the load is still running.
TEST(LoaderExtensions, TheTreeIsCurrentWhenTheSkipHandlerRuns) {
    TAdvXMLPtr root(new TAdvXML(nullptr));
    std::string seen;
    // The handler is called after the lines before the directive have reached the tree.
    root->SetOnSkipBlock([&](const std::string&) {
        seen = root->TagByName("a")->GetValue();
        return false;
    });
    TStringStream stream("<r>\n<a>one\ntwo\n{$ifdef X}\nthree\n</a>\n</r>");
    root->LoadFromStream(stream);
    // At that moment "one" and "two" were joined and "three" had not been read. Returning false
    // kept the block, so "three" was appended afterwards.
    EXPECT_EQ(seen, "one two");
    EXPECT_EQ(root->TagByName("a")->GetValue(), "one two three");
}

// The extension class: skips "SKIP" blocks, supplies include texts by the include line, and
// routes constants.
class TestExtension : public TComponent, public iOnSkipBlock {
public:
    explicit TestExtension(TComponent* owner) : TComponent(owner) {}
    // When GiveHandler is false the handler is left unset. That makes the node create the
    // extension again each time it asks (see the test below).
    void GetOnSkipBlock(TOnSkipBlock& handler) override {
        if (GiveHandler)
            handler = [](const std::string& symbol) { return symbol == "SKIP"; };
    }
    // Puts both the route and the incoming value into the result, so a test can see what the
    // loader passed.
    void GetRouteValue(const std::string& route, std::string& value) override {
        value = "routed " + route + " for " + value;
    }
    // Returns the text that replaces the include line; unknown lines get the empty text.
    std::string GetIncludeText(const std::string& line, TAdvXML*) override {
        if (line == "<XML_INCLUDE outer>")
            return "<a/>\n<XML_INCLUDE inner>\n<c/>\n";
        if (line == "<XML_INCLUDE inner>")
            return "<b/>\n";
        if (line == "<XML_INCLUDE unended>")
            return "<a>1";
        if (line == "<XML_INCLUDE long>")
            return "<a>" + std::string(100, 'x') + "</a>\n";
        return {};
    }
    // Static, so the fixture can reset it before each test.
    static inline bool GiveHandler = true;
};

class ExtensionFixture : public ::testing::Test {
protected:
    // The loader creates the extension by this class name, and TearDown removes the factory so
    // other tests load without it.
    void SetUp() override {
        TestExtension::GiveHandler = true;
        platform::RegisterClass(kOnSkipBlockClassName,
                                [](TComponent* owner) { return new TestExtension(owner); });
    }
    void TearDown() override { platform::UnregisterClass(kOnSkipBlockClassName); }
};

// The outer text contains a further include line, which is resolved in turn. The unended text
// "<a>1" continues with the stream's "2</a>", so included text joins the line stream rather than
// being read on its own.
TEST_F(ExtensionFixture, IncludeLinesReadTheExtensionsText) {
    struct Case {
        const char* name;
        std::string data;
        std::string tree;
    } cases[] = {
        {"include inside an include", "<r>\n<XML_INCLUDE outer>\n<d/>\n</r>", "r{a, b, c, d}"},
        {"text runs on into the stream", "<r>\n<XML_INCLUDE unended>\n2</a>\n<b/>\n</r>",
         "r{a=12, b}"},
        {"empty text removes the line", "<r>\n<XML_INCLUDE other>\n<b/>\n</r>", "r{b}"},
        {"skipped through the extension's handler",
         "<r>\n{$ifdef SKIP}\n<a/>\n{$endif}\n<b/>\n</r>", "r{b}"},
    };
    // A 3-byte buffer cuts the include lines across reads.
    for (const auto& c : cases)
        for (int bufferSize : {65535, 3})
            EXPECT_EQ(Dump(Load(c.data, bufferSize).get()), c.tree) << c.name << " " << bufferSize;
}

// The included line is 3 + 100 + 4 + 1 = 108 bytes, longer than the 16-byte buffer.
TEST_F(ExtensionFixture, ALongIncludeTextRaisesTheBufferSizeForGood) {
    TAdvXMLPtr root(new TAdvXML(nullptr));
    root->SetBufferSize(16);
    TStringStream stream("<r>\n<XML_INCLUDE long>\n<b/>\n</r>");
    root->LoadFromStream(stream);
    EXPECT_EQ(Dump(root.get()), "r{a=" + std::string(100, 'x') + ", b}");
    // The buffer grew to exactly the included text's length.
    EXPECT_EQ(root->GetBufferSize(), 108);
    TStringStream again("<r/>");
    // A later load keeps the grown size, and the node keeps the extension object.
    root->LoadFromStream(again);
    EXPECT_EQ(root->GetBufferSize(), 108);
    EXPECT_NE(dynamic_cast<TestExtension*>(root->GetExtension()), nullptr);
}

// Srv has a Route child, so its reference goes to GetRouteValue with the route's text and the
// reference itself. Port has no Route and resolves plainly, and ":port" matches Port regardless of
// letter case.
TEST_F(ExtensionFixture, RoutedConstantsGoThroughTheExtension) {
    const std::string data = "<r>\n<Const>\n<Srv>plain\n<Route>north</Route>\n</Srv>\n"
                             "<Port>3050</Port>\n</Const>\n<a>:Srv</a>\n<b>:port</b>\n</r>";
    // The Const element itself stays in the tree with its children.
    EXPECT_EQ(Dump(Load(data).get()),
              "r{Const{Srv=plain{Route=north}, Port=3050}, a=routed north for :Srv, b=3050}");

    // A skip handler of the node's own and no extension: the route keeps the reference.
    platform::UnregisterClass(kOnSkipBlockClassName);
    // With the extension unregistered, a node with its own skip handler leaves the routed
    // reference as written. Without a handler or an extension, the final load resolves it to Srv's
    // own value, "plain".
    TAdvXMLPtr own(new TAdvXML(nullptr));
    own->SetOnSkipBlock([](const std::string&) { return false; });
    TStringStream stream(data);
    own->LoadFromStream(stream);
    EXPECT_EQ(own->TagByName("a")->GetValue(), ":Srv");

    // Neither: constants resolve plainly.
    EXPECT_EQ(Load(data)->TagByName("a")->GetValue(), "plain");
}

// The extension gives no handler, so the node asks for it again at each include line.
TEST_F(ExtensionFixture, AnExtensionWithoutAHandlerIsMadeAgainAtEachAsk) {
    TestExtension::GiveHandler = false;
    TAdvXMLPtr root = Load("<r>\n<XML_INCLUDE x/>\n<XML_INCLUDE y/>\n</r>");
    // Both include lines stay elements; each made an extension object the node owns.
    EXPECT_EQ(Dump(root.get()), "r{XML_INCLUDE x, XML_INCLUDE y}");
    // Each include line yields a node named by its full tag text, because the text after the blank
    // has no '=' and so no attribute.
    EXPECT_EQ(root->ComponentCount(), 4);
    EXPECT_EQ(root->GetExtension(), root->Component(2)); // made before the second line's node
}

// A node class for "Class" elements.
class TProbeNode : public TAdvXML {
public:
    using TAdvXML::TAdvXML;
};

class ClassFixture : public ::testing::Test {
protected:
    // TProbeSrv names a node class. TPlainSrv creates a plain component, which is not a node
    // class.
    void SetUp() override {
        RegisterXMLClass<TProbeNode>("TProbeSrv");
        platform::RegisterClass("TPlainSrv",
                                [](TComponent* owner) { return new TComponent(owner); });
    }
    void TearDown() override {
        platform::UnregisterClass("TProbeSrv");
        platform::UnregisterClass("TPlainSrv");
    }
};

// Name lookup ignores letter case, and the value keeps its spelling. A Cli name finds the Srv
// class, whose name becomes the value. A non-node class, or an element with attributes, gives an
// ordinary node.
TEST_F(ClassFixture, ClassElementsMakeRegisteredNodeClasses) {
    struct Case {
        std::string line;
        bool probe;
        std::string value;
    } cases[] = {
        {"<Class>TProbeSrv</Class>", true, "TProbeSrv"},
        {"<class>tprobesrv</class>", true, "tprobesrv"},
        {"<Class>TProbeCli</Class>", true, "TProbeSrv"},
        {"<Class>TPlainSrv</Class>", false, "TPlainCli"}, // not a node class
        {"<Class x=\"1\">TProbeSrv</Class>", false, "TProbeSrv"},
    };
    for (const auto& c : cases) {
        TAdvXMLPtr root = Load("<r>\n" + c.line + "\n</r>");
        TAdvXML* node = root->GetChildren().at(0);
        EXPECT_EQ(dynamic_cast<TProbeNode*>(node) != nullptr, c.probe) << c.line;
        EXPECT_EQ(node->GetValue(), c.value) << c.line;
        // The root owns only its one child, so the class lookup leaves no extra component behind.
        EXPECT_EQ(root->ComponentCount(), 1) << c.line;
    }
    TAdvXMLPtr plain(new TAdvXML(nullptr));
    // This flag turns the class lookup off, so even a registered name gives an ordinary node.
    plain->FNoClassTags = true;
    TStringStream stream("<r>\n<Class>TProbeSrv</Class>\n</r>");
    plain->LoadFromStream(stream);
    EXPECT_EQ(dynamic_cast<TProbeNode*>(plain->GetChildren().at(0)), nullptr);
}

// The handler gets the whole tag text with its attributes, the value and the parent. A null return
// leaves the node to the loader.
TEST(LoaderEvents, TheCreateTagHandlerMakesTheNodes) {
    std::vector<std::string> calls;
    TAdvXMLPtr root(new TAdvXML(nullptr));
    root->FAutoCreate = true;
    root->SetOnCreateTag(
        [&](const std::string& tagText, const std::string& value, TAdvXML* parent) -> TAdvXML* {
            calls.push_back(tagText + "|" + value + "|" + parent->GetTagName());
            if (tagText == "skip")
                return nullptr; // left to the loader
            // The handler names its node itself, and the loader keeps that name and the value.
            auto* node = new TAdvXML(parent);
            node->SetTagName("Made");
            return node;
        });
    TStringStream stream("<r>\n<a id=\"1\">x</a>\n<skip>y</skip>\n</r>");
    root->LoadFromStream(stream);
    EXPECT_EQ(calls, (std::vector<std::string>{"a id=\"1\"|x|r", "skip|y|r"}));
    EXPECT_EQ(Dump(root.get()), "r{Made=x, skip=y}");
    // A handler's node keeps its tag name, so its tag text is not parsed for attributes.
    EXPECT_TRUE(root->GetChildren().at(0)->GetAttributes().empty());
    // A node the loader makes takes over FAutoCreate from its parent.
    EXPECT_TRUE(root->GetChildren().at(1)->FAutoCreate);
}

// Each value line reports the joined value. The first event has an empty tag, so the value is
// applied before the tag name. The old value "old" shows that starting the load reported no
// change, and the <x/> line adds no event here.
TEST(LoaderEvents, ValueEventsFireForEachLine) {
    std::vector<std::string> events;
    TAdvXMLPtr root(new TAdvXML(nullptr));
    root->SetValue("old");
    root->SetOnValueChange(
        [&](const std::string& oldValue, const std::string& newValue, const std::string& tag,
            TComponent*) { events.push_back(oldValue + ">" + newValue + " " + tag); });
    TStringStream stream("<r>a\nb\n<x/>\nc\n</r>");
    root->LoadFromStream(stream);
    EXPECT_EQ(events, (std::vector<std::string>{"old>a ", "a>a b r", "a b>a b c r"}));
}

} // namespace
