/*
 * Puts generated files under one root folder and remembers their paths for the manifest.
 * Non-picture data passes through write, which drops it in the dense pass; pictures pass through
 * picturePath, which counts them and picks the folder. Both routes end in writeFile, which touches
 * the disk only when the bytes differ and then records the path. Jobs on several threads share the
 * path list under a mutex, while the picture count belongs to the thread. The manifest lists what
 * has been recorded so far, so it must be written after the jobs have finished.
 */
#include "assets/src/Output.h"

#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "assets/src/Canvas.h"

namespace assetgen {

namespace fs = std::filesystem;

Output::Output(fs::path root) : root_(std::move(root)) { fs::create_directories(root_); }

// The lock covers the list and not the file writing, so jobs running in parallel must write
// different paths. A path recorded twice is listed twice.
void Output::record(const std::string& path) {
    std::lock_guard lock(mutex_);
    files_.push_back(path);
}

namespace {
thread_local int t_pictures = 0;
}

// Reads and resets: after three pictures it returns 3, then 0. To count one job, call it on the
// thread that ran the job.
int Output::takePictureCount() {
    const int n = t_pictures;
    t_pictures = 0;
    return n;
}

void Output::write(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The dense pass makes pictures only; everything else was written once.
    if (Picture::density() != 1) return;
    writeFile(path, bytes);
}

namespace {

// Whether the file already holds exactly these bytes.
bool holds(const fs::path& file, const std::vector<uint8_t>& bytes) {
    std::error_code error;
    // A missing file sets the error code instead of throwing and counts as different. Comparing
    // sizes first avoids reading files that cannot match.
    if (fs::file_size(file, error) != bytes.size() || error) return false;
    std::ifstream in(file, std::ios::binary);
    std::vector<char> old(bytes.size());
    // The cast in the comparison matters where char is signed: a stored 0xFF reads as -1 and would
    // not equal 255.
    return in.read(old.data(), std::streamsize(old.size())) &&
           std::equal(old.begin(), old.end(), bytes.begin(),
                      [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

}  // namespace

void Output::writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    const fs::path full = root_ / path;
    // A file that comes out the same is left alone, date included, so that
    // what copies the tree (the install step, the package) sees no change.
    if (holds(full, bytes)) {
        // An unchanged file still belongs to the tree, so it is recorded as well.
        record(path);
        return;
    }
    fs::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Writing to a stream that failed to open also sets its error state, so this check covers both
    // cases.
    if (!out) throw std::runtime_error("cannot write " + full.string());
    record(path);
}

void Output::writeText(const std::string& path, std::string_view text) {
    write(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Besides choosing the folder this adds to the thread's count, so call it once for each file
// written.
std::string Output::picturePath(const std::string& path, const Picture& picture) {
    ++t_pictures;
    return picture.pixelWidth() == picture.width() ? path : kDenseFolder + path;
}

void Output::writePng(const std::string& path, const Picture& picture) {
    writeFile(picturePath(path, picture), picture.png());
}

void Output::writePng(const std::string& path, const Picture& picture, const std::vector<uint8_t>& encoded) {
    writeFile(picturePath(path, picture), encoded);
}

void Output::writeJpeg(const std::string& path, const Picture& picture, int quality) {
    const std::vector<uint8_t> rows = picture.rgbRows();
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error handler must be in place before the compressor is created, since creation can
    // already report errors.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, the library allocates one itself and may replace it as the data grows;
    // it must be released with free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(picture.pixelWidth());
    info.image_height = JDIMENSION(picture.pixelHeight());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. They also reset the
    // quality, so that is set afterwards.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rows[size_t(info.next_scanline) * picture.pixelWidth() * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Buffer and size are final only once compression has finished, and the bytes are copied out
    // before the buffer is freed.
    std::vector<uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    writeFile(picturePath(path, picture), bytes);
}

// The source is read before write decides whether to skip, so a missing source throws in the dense
// pass too.
void Output::copy(const std::string& path, const fs::path& from) {
    std::ifstream in(from, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + from.string());
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    write(path, bytes);
}

// Sorts a copy, so the result does not depend on the order in which jobs finished.
std::vector<std::string> Output::files() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> sorted = files_;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// Writes directly rather than through writeFile, so the manifest does not list itself.
void Output::writeManifest() {
    std::string text;
    for (const auto& f : files()) text += f + "\n";
    const fs::path full = root_ / "manifest.txt";
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + full.string());
}

void addPictureJob(Jobs& jobs, const std::string& path, int w, int h, DrawPicture draw) {
    // Captures by value, because the job runs after this call has returned and its arguments are
    // gone.
    jobs.push_back({path, [=](Output& out) {
                        Picture pic(w, h);
                        draw(pic.cr(), w, h);
                        if (path.ends_with(".jpg"))
                            out.writeJpeg(path, pic);
                        else
                            out.writePng(path, pic);
                    }});
}

}  // namespace assetgen
