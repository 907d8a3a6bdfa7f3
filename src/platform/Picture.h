#pragma once
// Pictures of screens and the files they go into. A screen is drawn from its own top-left corner, wherever
// it stands on the stage, into a picture as wide and as high as what it draws; the desktop draws it with the
// window's own renderer offscreen, tests record what was asked.
#include <functional>
#include <string>
#include <vector>

#include "platform/Display.h"

namespace tv {

class PictureMaker {
public:
    virtual ~PictureMaker() = default;
    // The screen drawn into a picture of drawnSize(screen), encoded as JPEG; empty when it cannot be made.
    virtual std::vector<unsigned char> jpeg(const DisplayObject& screen) = 0;
    // The device's documents folder as a full path without a trailing "/"; empty when it has none.
    virtual std::string documentsFolder() = 0;
};

// Writes whole files: opens the file for writing (an existing file is replaced, missing folders are made),
// writes all the bytes and closes it. Returns whether every byte was written.
class FileWriter {
public:
    virtual ~FileWriter() = default;
    virtual bool write(const std::string& path, const std::vector<unsigned char>& bytes) = 0;
};

// The file writer of the machine's own file system.
class DiskFileWriter : public FileWriter {
public:
    bool write(const std::string& path, const std::vector<unsigned char>& bytes) override;
};

struct PictureSize {
    int w = 0, h = 0;
};

// How far what the screen draws reaches from its own origin, right and down, in whole units (rounded up):
// its shape, its drawn rectangles, its text fields and its visible children, through their positions and
// scales. Whatever lies left of or above the origin is outside the picture. At least 1 x 1, and at most
// MaxPictureSide on each side, so that a child moved far off cannot ask for a giant picture.
inline constexpr int MaxPictureSide = 4096;
PictureSize drawnSize(const DisplayObject& screen);

// The user's documents folder on a desktop of the freedesktop.org kind: XDG_DOCUMENTS_DIR from the
// environment, else from user-dirs.dirs in XDG_CONFIG_HOME (or ~/.config), else ~/Documents. Empty without a
// home folder. `env` reads an environment variable (null when unset), `readFile` a whole file (false when
// it cannot).
std::string xdgDocumentsFolder(const std::function<const char*(const char*)>& env,
                               const std::function<bool(const std::string&, std::string&)>& readFile);
// The same with the process's environment and files.
std::string xdgDocumentsFolder();

}  // namespace tv
