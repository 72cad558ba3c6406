// What a test may put in place of the machine under the main window. The
// program gives none: the main window then asks Windows itself.
#pragma once

#include <windows.h>

class MainformSeams {
public:
    virtual ~MainformSeams() = default;
    // Stands in for GetWindowsDirectoryA(buffer, size): the same contract
    // (the length copied, 0 on failure, the size needed when too small).
    virtual UINT WindowsDirectory(char* buffer, UINT size) = 0;
    // Told of each release step at shutdown and on a late binding failure:
    // once the result array is destroyed, and after each reference of the
    // library released.
    virtual void ArrayDestroyed() {}
    virtual void LibraryReleased() {}
};
