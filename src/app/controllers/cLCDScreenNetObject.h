#pragma once
// The screen end of the 13 links from a unit's LCD screen manager: decodes
// each parameter message and calls its driver. Syscall thread (or under the
// dispatch lock).
//
// Payloads (byte offsets; texts NUL-terminated UTF-8):
//   0x1000 [0] border colour        0x1001 [0] mix-send colour
//   0x1002 [0] north type; type 0: [1] text; type 1: [1] off image,
//          [2] on image, [3] state, [4] text
//   0x1003 [0] north button state   0x1004 [0] middle text 1
//   0x1005 [0] middle text 2        0x1006 [0] east type
//   0x1007 [0] fader 0-255          0x1008 [0] meter 0-255
//   0x1009 [0] south type; type 0: [1] alignment, [2] text; type 1: as the
//          north button; types 2 and 3: nothing more
//   0x100A [0] south button state   0x100B [0] gain 0-255
//   0x100C [0] pan, signed byte
//
// A message shorter than its type needs is traced and dropped whole, before
// any driver call. A text runs to its NUL or to the end of the payload,
// whichever comes first.

#include "cNetObject.h"

class cLCDScreenDriverBase;

class cLCDScreenNetObject : public cNetObject
{
public:
    static constexpr UWORD NUMBER_OF_PARAMETERS = 13;

    cLCDScreenNetObject(const char* name, cLCDScreenDriverBase* driver);
    ~cLCDScreenNetObject() override;

    void EntrypointMessage(cTBNetMessage& message) override;

private:
    cLCDScreenDriverBase* mDriver;
};
