/*
 * Builds ZIP archives in memory in two ways, and the PNG images that go into them. write_raw_zip
 * lays out each header field by hand and so can write names and sizes that libzip would not, while
 * write_pack_zip leaves the format to libzip. make_pack sits on top of the second way: it draws an
 * image per texture, lists them through pack_manifest and hands both over. Errors from zlib and
 * libzip are thrown as runtime_error.
 */
#include "support/pack_writer.hpp"

#include <zip.h>
#include <zlib.h>

#include <cstring>
#include <stdexcept>

#include "plume/files.hpp"
#include "plume/image.hpp"
#include "plume/json.hpp"

namespace marrowby::testing {

namespace {

// Low byte first, as ZIP wants: 0x4b50 is written as 50 4b. Bits above the low 16 are dropped.
void put16(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(Bytes& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// High byte first, as PNG wants: 13 is written as 00 00 00 0d.
void put_be32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

Bytes deflate_raw(const Bytes& data) {
    z_stream z{};
    // Negative window bits give a bare deflate stream without zlib's header and checksum, which is
    // what ZIP method 8 holds.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound leaves room for the worst case, so one deflate call with Z_FINISH can end the
    // stream.
    Bytes out(deflateBound(&z, uLong(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    // The length is read before deflateEnd, and the result is checked after it so that zlib's
    // state is freed on failure too.
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

uint32_t crc_of(const Bytes& data) { return uint32_t(crc32(0, data.data(), uInt(data.size()))); }

}  // namespace

// Local headers and data go straight to `out` while the matching directory records gather apart,
// to be appended after the last entry. Names are not compared, so repeated ones are written as
// given.
Bytes write_raw_zip(const std::vector<RawZipEntry>& entries) {
    Bytes out;
    Bytes directory;
    for (const RawZipEntry& entry : entries) {
        const Bytes stored = entry.deflate ? deflate_raw(entry.data) : entry.data;
        // Taken over the uncompressed bytes, as ZIP requires, also when the entry is deflated.
        const uint32_t crc = crc_of(entry.data);
        // Only this size can differ from the truth; both headers carry it, while the CRC and the
        // stored size stay real.
        const uint32_t size = entry.declared_size.value_or(uint32_t(entry.data.size()));
        const uint16_t method = entry.deflate ? 8 : 0;
        // Noted before the local header is written, because the directory record must point at
        // that header. With a first entry "a" of 3 stored bytes, the second starts at 30 + 1 + 3 =
        // 34.
        const uint32_t offset = uint32_t(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, method);
        put32(out, 0);  // time and date
        put32(out, crc);
        put32(out, uint32_t(stored.size()));
        put32(out, size);
        put16(out, uint32_t(entry.name.size()));
        put16(out, 0);
        out.insert(out.end(), entry.name.begin(), entry.name.end());
        out.insert(out.end(), stored.begin(), stored.end());

        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, method);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, uint32_t(stored.size()));
        put32(directory, size);
        put16(directory, uint32_t(entry.name.size()));
        put16(directory, 0);  // extra
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, 0);  // external attributes
        put32(directory, offset);
        directory.insert(directory.end(), entry.name.begin(), entry.name.end());
    }
    const uint32_t directory_offset = uint32_t(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The count goes in twice: entries on this disk, then entries in all.
    put16(out, uint32_t(entries.size()));
    put16(out, uint32_t(entries.size()));
    put32(out, uint32_t(directory.size()));
    put32(out, directory_offset);
    put16(out, 0);
    return out;
}

Bytes write_pack_zip(const plume::Dictionary& manifest, const std::vector<std::pair<std::string, Bytes>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = target ? zip_open_from_source(target, ZIP_TRUNCATE, &error) : nullptr;
    if (!archive) throw std::runtime_error("libzip could not start an archive");
    // zip_close gives up the archive's hold on the target; this extra one keeps the finished bytes
    // readable until zip_source_free below.
    zip_source_keep(target);
    const std::string manifest_text = plume::json_write(manifest);
    std::vector<std::pair<std::string, Bytes>> all{{"pack.json", Bytes(manifest_text.begin(), manifest_text.end())}};
    all.insert(all.end(), entries.begin(), entries.end());
    for (const auto& [name, data] : all) {
        // libzip copies nothing: the bytes must outlive zip_close, which they do here.
        zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
        // libzip refuses a name it already has, so a repeated entry, or a second "pack.json",
        // throws here.
        if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0)
            throw std::runtime_error("libzip could not add " + name);
    }
    // Entries are read and compressed only now, so trouble with their data shows here and not when
    // they are added.
    if (zip_close(archive) != 0) throw std::runtime_error("libzip could not write the archive");
    Bytes out;
    zip_stat_t st;
    if (zip_source_stat(target, &st) == 0 && zip_source_open(target) == 0) {
        out.resize(size_t(st.size));
        // A short read empties the result, so it ends in the same throw as a target that cannot be
        // opened.
        if (zip_source_read(target, out.data(), st.size) != zip_int64_t(st.size)) out.clear();
        zip_source_close(target);
    }
    zip_source_free(target);
    zip_error_fini(&error);
    if (out.empty()) throw std::runtime_error("libzip wrote nothing");
    return out;
}

bool write_pack_file(const std::string& path, const Bytes& bytes) { return plume::write_bytes_file(path, bytes); }

plume::Dictionary pack_manifest(const std::string& pack_key, const std::string& version,
                                const std::vector<std::pair<std::string, std::string>>& textures) {
    plume::Dictionary listed;
    for (const auto& [path, entry] : textures) listed[path] = entry;
    plume::Dictionary manifest;
    manifest["format"] = "marrowby-resource-pack";
    manifest["format_version"] = 1;
    manifest["pack_key"] = pack_key;
    manifest["version"] = version;
    // Counts the pairs given. A path given twice counts twice but has one key in `listed`, holding
    // the later entry.
    manifest["texture_count"] = int64_t(textures.size());
    manifest["textures"] = listed;
    return manifest;
}

Bytes make_pack(const std::string& pack_key, const std::string& version,
                const std::vector<std::pair<std::string, plume::Color>>& textures, int side) {
    std::vector<std::pair<std::string, std::string>> listed;
    std::vector<std::pair<std::string, Bytes>> entries;
    for (size_t i = 0; i < textures.size(); ++i) {
        // Named by position, so the texture's path never has to serve as an entry name: the first
        // is "textures/t0.png".
        const std::string entry = "textures/t" + std::to_string(i) + ".png";
        listed.emplace_back(textures[i].first, entry);
        entries.emplace_back(entry, solid_png(side, side, textures[i].second));
    }
    return write_pack_zip(pack_manifest(pack_key, version, listed), entries);
}

Bytes solid_png(int width, int height, plume::Color color) {
    return plume::Image::create(width, height, color).save_png_to_memory();
}

Bytes blank_grey_png(int width, int height) {
    // The length counts the body alone, but the CRC covers the four type letters as well.
    auto chunk = [](Bytes& out, const char* type, const Bytes& body) {
        put_be32(out, uint32_t(body.size()));
        Bytes typed(type, type + 4);
        typed.insert(typed.end(), body.begin(), body.end());
        out.insert(out.end(), typed.begin(), typed.end());
        put_be32(out, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
    };
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put_be32(header, uint32_t(width));
    put_be32(header, uint32_t(height));
    header.insert(header.end(), {1, 0, 0, 0, 0});  // one bit, grey, deflate, no filter, no interlace
    chunk(png, "IHDR", header);
    // One filter byte, then a bit per pixel rounded up to whole bytes: width 9 takes 1 + 2 = 3
    // bytes, width 20000 takes 2501.
    const size_t row = 1 + (size_t(width) + 7) / 8;
    Bytes raw(row * size_t(height), 0);
    uLongf packed_len = compressBound(uLong(raw.size()));
    Bytes packed(packed_len);
    // Unlike deflate_raw this keeps the zlib wrapping, which IDAT needs. packed_len goes in as the
    // room available and comes out as the length used.
    if (compress2(packed.data(), &packed_len, raw.data(), uLong(raw.size()), 9) != Z_OK)
        throw std::runtime_error("compress2 failed");
    packed.resize(packed_len);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});
    return png;
}

}  // namespace marrowby::testing
