/*
 * Provides the folder scan source, which turns each regular, non-hidden file of a folder into one
 * page in name order, and the JFIF encoder the SANE source uses for its pixels. EncodeJpeg
 * compresses rows into a memory buffer allocated by libjpeg and copies it into a string.
 */
#include "termserv/workstation/scan.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>

#include <jpeglib.h>

namespace kesp::ts {

namespace {

class TFolderScanSource : public TScanSource {
 public:
  explicit TFolderScanSource(std::string folder) : fFolder(std::move(folder)) {}
  std::vector<TScanImage> Scan(std::string& message) override {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(fFolder.c_str())) {
      while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        struct stat st;
        // Names starting with a dot, including . and .., are skipped, and stat follows links, so a
        // link to a regular file counts as a page.
        if (n[0] != '.' && ::stat((fFolder + "/" + n).c_str(), &st) == 0 && S_ISREG(st.st_mode))
          names.push_back(n);
      }
      ::closedir(d);
    }
    // readdir returns names in no set order, so sorting fixes the page order.
    std::sort(names.begin(), names.end());
    std::vector<TScanImage> out;
    for (const std::string& n : names) {
      std::ifstream in(fFolder + "/" + n, std::ios::binary);
      TScanImage im;
      im.name = n.substr(0, 64);
      // A file that is empty or cannot be read still gives an entry, with empty data.
      im.data.assign(std::istreambuf_iterator<char>(in), {});
      out.push_back(std::move(im));
    }
    if (out.empty()) message = "Nichts gescannt";
    return out;
  }

 private:
  std::string fFolder;
};

}  // namespace

std::unique_ptr<TScanSource> MakeFolderScanSource(const std::string& folder) {
  return std::make_unique<TFolderScanSource>(folder);
}

std::string EncodeJpeg(const unsigned char* pixels, int width, int height, int channels, int quality) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  // jpeg_mem_dest lets libjpeg allocate and grow buf; it is released with free after the copy
  // below.
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = channels;
  c.in_color_space = channels == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(pixels + static_cast<size_t>(c.next_scanline) * width * channels);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string out(reinterpret_cast<const char*>(buf), size);
  std::free(buf);
  return out;
}

}  // namespace kesp::ts
