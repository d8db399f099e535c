/*
 * Encodes each kind of file-service request into one packet through PacketWriter. The writer is
 * given the request id, the template length and the item sizes, then receives fields at fixed
 * offsets and code-point items appended in the same order. IfsRequest dispatches through
 * std::visit to the overload for the kind it holds, both for encoding and for the trace name.
 * Names are converted to UTF-16 big-endian before their byte sizes go to the writer. The
 * datastream level chooses between the 32-bit and 64-bit layouts for offsets and sizes.
 */
#include "morva/ifs/request.hpp"

#include "ifs/packet_writer.hpp"
#include "morva/ccsid/utf16.hpp"

namespace morva::ifs {

namespace {

constexpr std::uint8_t kSeedExchangeHeaderId = 3;
constexpr std::uint8_t kStartServerHeaderId = 2;

constexpr std::uint16_t kExchangeSeedsId = 0x7001;
constexpr std::uint16_t kStartServerId = 0x7002;
constexpr std::uint16_t kExchangeAttributesId = 0x0016;
constexpr std::uint16_t kListAttributesId = 0x000A;
constexpr std::uint16_t kOpenFileId = 0x0002;
constexpr std::uint16_t kReadFileId = 0x0003;
constexpr std::uint16_t kWriteFileId = 0x0004;
constexpr std::uint16_t kCloseFileId = 0x0009;
constexpr std::uint16_t kTruncateId = 0x000B;
constexpr std::uint16_t kDeleteFileId = 0x000C;
constexpr std::uint16_t kCreateDirectoryId = 0x000D;
constexpr std::uint16_t kDeleteDirectoryId = 0x000E;
constexpr std::uint16_t kRenameId = 0x000F;

constexpr std::uint16_t kCpCcsidList = 0x000A;
constexpr std::uint16_t kCpDirectoryName = 0x0001;
constexpr std::uint16_t kCpName = 0x0002;
constexpr std::uint16_t kCpSourceName = 0x0003;
constexpr std::uint16_t kCpTargetName = 0x0004;
constexpr std::uint16_t kCpData = 0x0020;
constexpr std::uint16_t kCpUserProfile = 0x1104;
constexpr std::uint16_t kCpSubstitute = 0x1105;

constexpr std::size_t kDesSubstituteLength = 8;
constexpr std::uint8_t kDesSubstitute = 1;
constexpr std::uint8_t kShaSubstitute = 3;

// The CCSIDs the client can take, most preferred first.
constexpr std::array<std::uint16_t, 3> kClientCcsids = {1200, 13488, 61952};

// Level 16 and above use the wide layouts; level 8, for example, reads and writes with 32-bit
// offsets.
bool large(std::uint16_t datastream_level) {
  return datastream_level >= kLargeFileLevel;
}

// Keeps only the low 32 bits, so an offset of 0x100000005 sent at a narrow level goes out as 5.
std::uint32_t low_32(std::uint64_t value) {
  return static_cast<std::uint32_t>(value);
}

std::vector<std::uint8_t> encode(const ExchangeSeeds& request) {
  // This request and start-server are the only ones that pass an explicit header id.
  return PacketWriter(kExchangeSeedsId, 8, {}, kSeedExchangeHeaderId).u64(20, request.client_seed).finish();
}

// The substitute's length picks the kind byte at offset 20: exactly 8 bytes is marked with
// kDesSubstitute, and any other length with kShaSubstitute. Item sizes are listed in the same
// order the items are appended.
std::vector<std::uint8_t> encode(const StartServer& request) {
  const auto substitute = request.substitute.bytes();
  return PacketWriter(kStartServerId, 2, {substitute.size(), request.user_profile.size()},
                      kStartServerHeaderId)
      .u8(20, substitute.size() == kDesSubstituteLength ? kDesSubstitute : kShaSubstitute)
      .u8(21, 1)
      .item(kCpSubstitute, substitute)
      .item(kCpUserProfile, request.user_profile)
      .finish();
}

std::vector<std::uint8_t> encode(const ExchangeAttributes&) {
  // Packs each CCSID as two big-endian bytes in order of preference, so the list is 6 bytes long;
  // 1200 becomes 0x04 0xB0.
  std::array<std::uint8_t, 2 * kClientCcsids.size()> ccsids{};
  for (std::size_t i = 0; i < kClientCcsids.size(); ++i) {
    ccsids[2 * i] = static_cast<std::uint8_t>(kClientCcsids[i] >> 8);
    ccsids[2 * i + 1] = static_cast<std::uint8_t>(kClientCcsids[i]);
  }
  // Offers kLargeFileLevel as the datastream level at offset 22.
  return PacketWriter(kExchangeAttributesId, 10, {ccsids.size()})
      .u16(22, kLargeFileLevel)
      .u16(24, 0x0005)
      .u32(26, 0xFFFFFFFF)
      .item(kCpCcsidList, ccsids)
      .finish();
}

std::vector<std::uint8_t> encode(const ListAttributes& request) {
  const auto pattern = ccsid::encode_utf16be(request.pattern);
  return PacketWriter(kListAttributesId, 20, {pattern.size()})
      .u16(26, request.name_ccsid)
      .u32(28, 1)
      .u16(34, 0xFFFF)
      .u16(36, 0x0101)
      .u16(38, 0x0001)
      .item(kCpName, pattern)
      .finish();
}

// Shares the list-attributes id and template length with ListAttributes, but names the object by
// its handle at offset 22 and carries no name item.
std::vector<std::uint8_t> encode(const ListObjectAttributes& request) {
  return PacketWriter(kListAttributesId, 20, {})
      .u32(22, request.file_handle)
      .u32(28, 1)
      .u16(34, 0xFFFF)
      .u16(36, 0x0044)
      .finish();
}

// Open for reading and open for writing share one layout.
std::vector<std::uint8_t> encode_open(std::string_view name, std::uint16_t name_ccsid, std::uint16_t level,
                                      std::uint16_t share, std::uint16_t access, std::uint16_t open_option) {
  const auto encoded = ccsid::encode_utf16be(name);
  // Wide levels get a 44-byte template instead of 36; the fields are written at the same offsets
  // for both.
  return PacketWriter(kOpenFileId, large(level) ? 44 : 36, {encoded.size()})
      .u16(22, name_ccsid)
      .u32(24, 1)
      .u16(28, share)
      .u16(30, access)
      .u16(36, open_option)
      .u16(46, 1)
      .item(kCpName, encoded)
      .finish();
}

// Opens for reading pass share 0, access 1 and option 8, while opens for writing pass share
// 0xFFFF, access 2 and the caller's option.
std::vector<std::uint8_t> encode(const OpenFile& request) {
  return encode_open(request.name, request.name_ccsid, request.datastream_level, 0, 1, 8);
}

std::vector<std::uint8_t> encode(const OpenFileForWrite& request) {
  return encode_open(request.name, request.name_ccsid, request.datastream_level, 0xFFFF, 2,
                     request.open_option);
}

std::vector<std::uint8_t> encode(const ReadFile& request) {
  // The wide layout has a 38-byte template with the 64-bit offset at 50, and the narrow one a
  // 22-byte template with the low 32 bits at 30. The handle and the length sit at 22 and 34 either
  // way.
  const bool wide = large(request.datastream_level);
  PacketWriter writer(kReadFileId, wide ? 38 : 22, {});
  writer.u32(22, request.file_handle).u32(34, request.length);
  if (wide) {
    writer.u64(50, request.offset);
  } else {
    writer.u32(30, low_32(request.offset));
  }
  return writer.finish();
}

// The packet is the same whether or not writes came before; after_writes only feeds
// changes_object.
std::vector<std::uint8_t> encode(const CloseFile& request) {
  return PacketWriter(kCloseFileId, 21, {})
      .u32(22, request.file_handle)
      .u16(26, 2)
      .u16(28, 0xFFFF)
      .u16(30, 100)
      .finish();
}

// The data item, sized by data.size(), is appended last, after the offset field that suits the
// level.
std::vector<std::uint8_t> encode(const WriteFile& request) {
  const bool wide = large(request.datastream_level);
  PacketWriter writer(kWriteFileId, wide ? 34 : 18, {request.data.size()});
  writer.u32(22, request.file_handle).u16(34, 2).u16(36, 0xFFFF);
  if (wide) {
    writer.u64(46, request.offset);
  } else {
    writer.u32(30, low_32(request.offset));
  }
  return writer.item(kCpData, request.data).finish();
}

// The size goes as 64 bits at offset 68 on wide levels and as its low 32 bits at 64 otherwise,
// with a template of 56 or 48 bytes.
std::vector<std::uint8_t> encode(const Truncate& request) {
  const bool wide = large(request.datastream_level);
  const auto name = ccsid::encode_utf16be(request.name);
  PacketWriter writer(kTruncateId, wide ? 56 : 48, {name.size()});
  writer.u16(26, request.name_ccsid).u32(28, 1).u16(32, 1).u16(58, 1);
  if (wide) {
    writer.u64(68, request.size);
  } else {
    writer.u32(64, low_32(request.size));
  }
  return writer.item(kCpName, name).finish();
}

// Create directory and delete file share a layout; delete directory has two template bytes more.
std::vector<std::uint8_t> encode_name_request(std::uint16_t request_id, std::uint16_t template_length,
                                              std::uint16_t code_point, std::string_view name,
                                              std::uint16_t name_ccsid) {
  const auto encoded = ccsid::encode_utf16be(name);
  return PacketWriter(request_id, template_length, {encoded.size()})
      .u16(22, name_ccsid)
      .u32(24, 1)
      .item(code_point, encoded)
      .finish();
}

// Create directory names its target with kCpDirectoryName, while delete file uses kCpName with the
// same 8-byte template.
std::vector<std::uint8_t> encode(const CreateDirectory& request) {
  return encode_name_request(kCreateDirectoryId, 8, kCpDirectoryName, request.name, request.name_ccsid);
}

std::vector<std::uint8_t> encode(const DeleteFile& request) {
  return encode_name_request(kDeleteFileId, 8, kCpName, request.name, request.name_ccsid);
}

std::vector<std::uint8_t> encode(const DeleteDirectory& request) {
  return encode_name_request(kDeleteDirectoryId, 10, kCpDirectoryName, request.name, request.name_ccsid);
}

// Both names are encoded and sized up front, source before target, in the same order their items
// are appended. The one CCSID is stamped twice, at 22 and 24, and replace becomes 1 or 0 at 34.
std::vector<std::uint8_t> encode(const Rename& request) {
  const auto source = ccsid::encode_utf16be(request.source);
  const auto target = ccsid::encode_utf16be(request.target);
  return PacketWriter(kRenameId, 16, {source.size(), target.size()})
      .u16(22, request.name_ccsid)
      .u16(24, request.name_ccsid)
      .u32(26, 1)
      .u32(30, 1)
      .u16(34, request.replace ? 1 : 0)
      .item(kCpSourceName, source)
      .item(kCpTargetName, target)
      .finish();
}

struct TraceName {
  std::string_view operator()(const ExchangeSeeds&) const { return "ifs.exchange-seeds"; }
  std::string_view operator()(const StartServer&) const { return "ifs.start-server"; }
  std::string_view operator()(const ExchangeAttributes&) const { return "ifs.exchange-attributes"; }
  std::string_view operator()(const ListAttributes&) const { return "ifs.list-attributes"; }
  std::string_view operator()(const ListObjectAttributes&) const { return "ifs.list-object-attributes"; }
  std::string_view operator()(const OpenFile&) const { return "ifs.open-file"; }
  std::string_view operator()(const OpenFileForWrite&) const { return "ifs.open-file-for-write"; }
  std::string_view operator()(const ReadFile&) const { return "ifs.read-file"; }
  std::string_view operator()(const CloseFile&) const { return "ifs.close-file"; }
  std::string_view operator()(const WriteFile&) const { return "ifs.write-file"; }
  std::string_view operator()(const Truncate&) const { return "ifs.truncate"; }
  std::string_view operator()(const CreateDirectory&) const { return "ifs.create-directory"; }
  std::string_view operator()(const DeleteFile&) const { return "ifs.delete-file"; }
  std::string_view operator()(const DeleteDirectory&) const { return "ifs.delete-directory"; }
  std::string_view operator()(const Rename&) const { return "ifs.rename"; }
};

}  // namespace

// Every alternative needs a TraceName overload; adding a variant alternative without one fails to
// compile.
std::string_view IfsRequest::trace_name() const {
  return std::visit(TraceName{}, kind_);
}

// A close counts only when it follows writes, while reads, opens for reading, listings and the
// start-up requests never do. send_request copies this result into change_unanswered_ before it
// writes.
bool IfsRequest::changes_object() const {
  if (const auto* close = std::get_if<CloseFile>(&kind_)) return close->after_writes;
  return std::holds_alternative<OpenFileForWrite>(kind_) || std::holds_alternative<WriteFile>(kind_) ||
         std::holds_alternative<Truncate>(kind_) || std::holds_alternative<CreateDirectory>(kind_) ||
         std::holds_alternative<DeleteFile>(kind_) || std::holds_alternative<DeleteDirectory>(kind_) ||
         std::holds_alternative<Rename>(kind_);
}

// The generic lambda resolves to the encode overload for the alternative held. The qualified name
// keeps the call from finding this member function instead.
std::vector<std::uint8_t> IfsRequest::encode() const {
  return std::visit([](const auto& request) { return ifs::encode(request); }, kind_);
}

}  // namespace morva::ifs
