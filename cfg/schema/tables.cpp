#include "cfg/schema/tables.h"

#include "cfg/interp.h"
#include "cml/cdfbuilt.h"
#include "cfg/system.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

#ifdef VELKOR_SCHEMA_RECORDS_LIBRARY_NAME
// The records library beside the program, else where the build put it.
const cdf_schema_tables* load_records() {
  std::string beside;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = 0;
    beside = self;
    beside = beside.substr(0, beside.rfind('/') + 1) + VELKOR_SCHEMA_RECORDS_LIBRARY_NAME;
  }
  for (const char* path : {beside.c_str(), VELKOR_SCHEMA_RECORDS_LIBRARY_BUILT}) {
    if (!*path) continue;
    if (void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL))
      if (void* tables = dlsym(library, "cdf_schema_records")) return static_cast<const cdf_schema_tables*>(tables);
  }
  return nullptr;
}
#else
const cdf_schema_tables* load_records() { return &cdf_schema_records; }
#endif

// Where a part's bytes lie in the file of the object that holds them.
bool locate(const void* data, size_t size, std::string& path, off_t& offset) {
  struct find {
    uintptr_t at;
    size_t size;
    std::string path;
    off_t offset;
    bool found;
  } f{reinterpret_cast<uintptr_t>(data), size, {}, 0, false};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* arg) -> int {
        find& f = *static_cast<find*>(arg);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          uintptr_t start = info->dlpi_addr + ph.p_vaddr;
          if (ph.p_type != PT_LOAD || f.at < start || f.at + f.size > start + ph.p_filesz) continue;
          f.path = *info->dlpi_name ? info->dlpi_name : "/proc/self/exe";
          f.offset = static_cast<off_t>(ph.p_offset + (f.at - start));
          f.found = true;
          return 1;
        }
        return 0;
      },
      &f);
  path = f.path;
  offset = f.offset;
  return f.found;
}

// The part's file pages over its place in the image; false when the file no longer holds
// the bytes the program loaded. Its head is compared with the tables' stamp: the part's own
// bytes would be paged in for nothing.
bool map_part(const cdf_schema_part& part, uint64_t stamp, char* at) {
  std::string path;
  off_t offset;
  if (!locate(part.data, part.size, path, offset) || offset % 4096) return false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  cdf_image_head head;
  bool same = pread(fd, &head, sizeof head, offset) == (ssize_t)sizeof head && head.magic == cdf_image_magic &&
              head.stamp == stamp;
  bool mapped = same && mmap(at, part.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, offset) == at;
  close(fd);
  return mapped;
}

// The image at a place of its own, whose address was taken: each pointer moves with it.
void move_image(const cdf_schema_tables& t, char* place, uint64_t delta) {
  auto move = [delta](uint64_t& word) {
    if (word) word += delta;
  };
  auto at = [&](uint64_t address) { return place + (address - cdf_image_base); };
  for (size_t p = 0; p < t.nparts; ++p) {
    auto* nodes = reinterpret_cast<cdf_image_node*>(place + t.parts[p].at + sizeof(cdf_image_head));
    for (size_t i = 0; i < t.parts[p].nodes; ++i) {
      cdf_image_node& n = nodes[i];
      for (uint64_t* w : {&n.keyword, &n.cid, &n.cname, &n.group, &n.descr, &n.cond, &n.check, &n.deplist, &n.deftext,
                          &n.tname, &n.next, &n.son, &n.parent, &n.proto, &n.link, &n.enumdesc})
        move(*w);
    }
  }
  for (size_t i = 0; i < t.nwords; ++i) move(*reinterpret_cast<uint64_t*>(at(t.words[i])));
  auto* deps = reinterpret_cast<cdf_image_dep*>(at(t.deps));
  for (size_t i = 0; i < t.ndeps; ++i) move(deps[i].name), move(deps[i].next);
  auto* descs = reinterpret_cast<cdf_image_desc*>(at(t.descs));
  for (size_t i = 0; i < t.ndescs; ++i) move(descs[i].name), move(descs[i].values);
  auto* values = reinterpret_cast<cdf_image_value*>(at(t.values));
  for (size_t i = 0; i < t.nvalues; ++i) move(values[i].name);
}

// The records as the engine uses them, once per process; they live as long as it does.
struct built {
  const cdf_schema_tables* tables;
  uint64_t delta;  // from the image's own addresses to where it lies
  cdf_node* at(uint64_t address) const { return reinterpret_cast<cdf_node*>(address + delta); }
};

built map_image(const cdf_schema_tables* t) {
  if (!t) return {nullptr, 0};
  void* want = reinterpret_cast<void*>(cdf_image_base);
  void* place = mmap(want, t->span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (place == want) {
    // A part whose file cannot be mapped is copied in, onto fresh pages of the place (a
    // failed mapping may have taken those it was to replace).
    for (size_t p = 0; p < t->nparts; ++p) {
      const cdf_schema_part& part = t->parts[p];
      char* at = static_cast<char*>(place) + part.at;
      if (map_part(part, t->stamp, at)) continue;
      if (mmap(at, part.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != at)
        return {nullptr, 0};
      memcpy(at, part.data, part.size);
    }
    // The pages the install writes, copied in one call rather than a fault each (a fault
    // costs twenty times more); without the call (an older kernel) the faults copy them.
    // The others are read as the engine comes to them: a first load reads few.
    madvise(place, t->written, MADV_POPULATE_WRITE);
    return {t, 0};
  }
  if (place != MAP_FAILED) munmap(place, t->span);
  place = mmap(nullptr, t->span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (place == MAP_FAILED) return {nullptr, 0};
  for (size_t p = 0; p < t->nparts; ++p)
    memcpy(static_cast<char*>(place) + t->parts[p].at, t->parts[p].data, t->parts[p].size);
  uint64_t delta = reinterpret_cast<uintptr_t>(place) - cdf_image_base;
  move_image(*t, static_cast<char*>(place), delta);
  return {t, delta};
}

const built& records() {
  static const built b = map_image(load_records());
  return b;
}

}  // namespace

bool install_schema_tables() {
  const built& b = records();
  if (!b.tables) return false;
  const cdf_schema_tables& t = *b.tables;
  set_cdf_compiled_roots(b.at(t.cml), b.at(t.proto), b.at(t.enums));
  cfg_interp_bind_compiled();
  cfg_install_system_hooks(b.at(t.cml));
  return true;
}

cdf_node* schema_cml_root() { return records().tables ? records().at(records().tables->cml) : nullptr; }
cdf_node* schema_proto_root() { return records().tables ? records().at(records().tables->proto) : nullptr; }
cdf_node* schema_enum_root() { return records().tables ? records().at(records().tables->enums) : nullptr; }
