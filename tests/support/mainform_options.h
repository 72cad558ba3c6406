// The main window's test seams as a description of functions, for tests that
// change one or two of them. Header-only: the out-of-process host of the main
// window uses it without the test helpers.
#pragma once

#include "app/mainform_seams.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string_view>

struct MainformOptions {
    // Stands in for GetWindowsDirectoryA(buffer, size); unset: Windows answers.
    std::function<UINT(char* buffer, UINT size)> getWindowsDirectory;
    // Told of each release step: "DestroySafeArray" once the array is
    // destroyed, "FreeLibrary" after each reference released.
    std::function<void(std::string_view step)> onRelease;

    // The seams that the main window takes.
    operator std::unique_ptr<MainformSeams>() const {
        struct Seams : MainformSeams {
            explicit Seams(const MainformOptions& o) : options(o) {}
            UINT WindowsDirectory(char* buffer, UINT size) override {
                return options.getWindowsDirectory ? options.getWindowsDirectory(buffer, size)
                                                   : ::GetWindowsDirectoryA(buffer, size);
            }
            void ArrayDestroyed() override {
                if (options.onRelease) options.onRelease("DestroySafeArray");
            }
            void LibraryReleased() override {
                if (options.onRelease) options.onRelease("FreeLibrary");
            }
            MainformOptions options;
        };
        return std::make_unique<Seams>(*this);
    }
};
