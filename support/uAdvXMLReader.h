// The line reader of a document load: the stream's bytes as trimmed lines, with empty lines,
// comments and conditional-block lines passed over and include lines expanded by the extension.
#pragma once

#include "support/uAdvXML.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TXMLLineReader {
public:
    TXMLLineReader(TAdvXML& node, platform::TStream& stream);
    ~TXMLLineReader();
    TXMLLineReader(const TXMLLineReader&) = delete;
    TXMLLineReader& operator=(const TXMLLineReader&) = delete;

    // The next line of the document, or empty text once the data has ended.
    std::string ReadLine();

    // Called before the reader hands control to outside code (the skip handler, the extension),
    // so that whoever reads the tree then finds it up to date.
    std::function<void()> FBeforeCallOut;

private:
    bool ReadTrimmedLine(std::string& line);
    void FillBuffer();
    bool DropsCommentOpener(const std::string& line);
    bool ExpandsInclude(const std::string& line);
    bool KeepsDirective(std::string& line);
    bool AbsorbedByOpenBlock(const std::string& line);
    void InjectText(std::string text);
    TOnSkipBlock SkipHandler();
    void StartSkipping(const std::string& rest);
    void EndSkipping();

    TAdvXML& FNode;
    platform::TStream& FStream;
    std::vector<char> FBuffer;
    size_t FCount = 0;
    size_t FPosition = 0;
    // Whether the buffered bytes came from the stream or from an include text.
    bool FBufferFromStream = true;

    // The open blocks that lines go to before the caller, innermost last: comments opened outside
    // a skipped block, the skipped block (the node's skipping flag), and comments opened inside
    // it. Only one skipped block can be open, since skipping starts only while not skipping, so
    // counters keep this state in constant memory however long the runs are.
    uint64_t FOuterComments = 0;
    uint64_t FInnerComments = 0;
    // Conditional blocks met inside the skipped block that are still open.
    uint64_t FNestedBlocks = 0;
};
