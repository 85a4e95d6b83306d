// The header block reader: a state machine over the bytes as they arrive.
//
// Grammar: block = status-line CR LF *( line CR LF ) CR LF, where a line is any bytes but the pair
// CR LF: a lone LF, or a CR not followed by LF, stays inside the line. A line that begins with a
// blank folds into the one before (obsolete folding): ignored, unless that one is a header the
// transfer acts on, whose value it would change.
#include "http/header_block.h"

namespace {

bool overLimit(const HeaderBlockReader& reader) {
    return reader.line.size() > maxHeaderBytes || reader.blockBytes > maxHeaderBytes;
}

// Hands a complete line on; false when the block cannot be read as a response head.
bool takeLine(HeaderBlockReader& reader, HeaderList& headers) {
    if (!reader.statusLineRead) {
        reader.statusLineRead = true;
        return parseStatusLine(headers, reader.line.c_str());
    }
    if (reader.line[0] == ' ' || reader.line[0] == '\t') return !reader.lastLineKept;
    const HeaderField* before = headers.last;
    parseHeaderLine(headers, reader.line.c_str());
    reader.lastLineKept = headers.last != before;
    return true;
}

}  // namespace

void restartHeaderBlock(HeaderBlockReader& reader) {
    reader.state = HeaderBlockState::Line;
    reader.line.clear();
    reader.statusLineRead = false;
    reader.lastLineKept = false;
}

size_t feedHeaderBlock(HeaderBlockReader& reader, const char* bytes, size_t length, HeaderList& headers) {
    size_t consumed = 0;
    while (consumed < length) {
        if (reader.state == HeaderBlockState::Done || reader.state == HeaderBlockState::Failed) break;
        const char byte = bytes[consumed++];
        ++reader.blockBytes;
        switch (reader.state) {
        case HeaderBlockState::Line:
            if (byte == '\r')
                reader.state = HeaderBlockState::AfterCR;
            else
                reader.line.push_back(byte);
            break;
        case HeaderBlockState::AfterCR:
            if (byte == '\n') {
                if (reader.line.empty()) {
                    reader.state = reader.statusLineRead ? HeaderBlockState::Done : HeaderBlockState::Failed;
                    break;
                }
                if (!takeLine(reader, headers)) {
                    reader.state = HeaderBlockState::Failed;
                    break;
                }
                reader.line.clear();
                reader.state = HeaderBlockState::Line;
            } else if (byte == '\r') {
                reader.line.push_back('\r');
            } else {
                reader.line.push_back('\r');
                reader.line.push_back(byte);
                reader.state = HeaderBlockState::Line;
            }
            break;
        case HeaderBlockState::Done:
        case HeaderBlockState::Failed:
            break;
        }
        if (reader.state != HeaderBlockState::Done && overLimit(reader)) reader.state = HeaderBlockState::Failed;
    }
    return consumed;
}
