#include "module_loader.h"

#include "open_file.h"

namespace ostrevin_host {

bool Module::open(const std::string& path, std::string* error)
{
    close();
    // The loader would wait on a FIFO for a writer, or read a device
    // without end: what is no file of data is refused before it looks.
    // A name that is not there is left to the loader, which searches its
    // own folders for a bare name and says why it found nothing.
    const OpenedFile file = openRegularFile(path);
    if (file.kind == OpenedFile::Regular) closeFile(file.fd);
    if (file.kind == OpenedFile::Other || file.kind == OpenedFile::Folder) {
        if (error) *error = path + " is " + (file.kind == OpenedFile::Folder ? std::string("a folder") : file.what) + ", not a module";
        return false;
    }
    return openNative(path, error);
}

} // namespace ostrevin_host
