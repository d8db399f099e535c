/*
 * Builds one mount's file-system context on two IBM i connections and serves WinFsp's calls
 * through them. connect signs on, opens the file and command connections on a private runtime, and
 * proves the root readable by listing it. The connections then go to the constructor, each behind
 * its own connection lock, so every later remote step goes through with_ifs or with_command and
 * blocks its caller. Open handles are tracked as weak pointers and share per-object state keyed by
 * object_key; a rename moves both the handles' paths and those keys. Teardown copies and writes
 * back every live text before the runtime stops.
 */
#include "filesystem/ifs_file_system.hpp"

#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <utility>

#include "filesystem/renamed_path.hpp"
#include "morva/command/sign_on.hpp"
#include "morva/log.hpp"
#include "morva/server/qsys_path.hpp"
#include "morva/server/resolve_remote_path.hpp"
#include "shared/spellings.hpp"

namespace varlin::filesystem {

namespace {

using morva::command::CommandClient;
using morva::ifs::IfsClient;

// What open_connections hands to connect; storage holds the storage figures read once at start-up.
struct Connections {
  IfsClient ifs;
  CommandClient command;
  morva::command::SystemStorage storage;
};

// Signs on and opens both connections; the credentials, password included, are wiped when this ends.
asio::awaitable<morva::Result<Connections>> open_connections(const MountSettings& settings,
                                                             morva::Secret password) {
  // Every exchange in start-up runs under the start-up limit; the serving limit is set only once
  // connect has succeeded.
  const morva::server::ConnectionLimits limits{.time_limit = settings.start_up_time_limit};
  auto credentials = co_await morva::command::sign_on(settings.host, settings.ports.signon, settings.user,
                                                      std::move(password), limits);
  // Each step returns the first error, so later connections are never opened and earlier ones are
  // destroyed when the coroutine ends.
  if (!credentials) co_return std::unexpected(credentials.error());
  auto ifs = co_await IfsClient::connect(settings.host, settings.ports.file, credentials->user,
                                         credentials->password, credentials->password_level, limits);
  if (!ifs) co_return std::unexpected(ifs.error());
  auto command = co_await CommandClient::connect(settings.host, settings.ports.command, *credentials, limits);
  if (!command) co_return std::unexpected(command.error());
  auto storage = co_await command->retrieve_system_storage();
  if (!storage) co_return std::unexpected(storage.error());
  co_return Connections{std::move(*ifs), std::move(*command), *storage};
}

}  // namespace

// Settings is taken by value so its password can be moved into open_connections; nothing after
// that call reads settings.password.
morva::Result<std::unique_ptr<IfsFileSystem>> IfsFileSystem::connect(MountSettings settings) {
  auto runtime = std::make_unique<Runtime>();
  // block_on runs the coroutine on the new runtime and blocks this thread; on any early return the
  // runtime is destroyed along with the unique_ptr.
  auto connections = runtime->block_on(open_connections(settings, std::move(settings.password)));
  if (!connections) return std::unexpected(connections.error());

  // The root is translated with the environment, then normalized; either failure ends connect
  // before any context exists.
  auto root = normalize_remote_root(translate_remote_root(settings.remote_root, settings.environment));
  if (!root) return std::unexpected(root.error());

  // The root must be readable; its listing itself is not kept.
  auto listed = runtime->block_on(connections->ifs.list_directory(morva::server::resolve_remote_path(*root)));
  if (!listed) return std::unexpected(listed.error());

  // The start-up figures are stamped with the current time, so volume_space serves them without a
  // request until cache_ttl has passed.
  const VolumeSpace space = volume_space_of(connections->storage, settings.clock());
  // The mount serves from here on.
  connections->ifs.set_time_limit(settings.time_limit);
  connections->command.set_time_limit(settings.time_limit);
  return std::unique_ptr<IfsFileSystem>(new IfsFileSystem(std::move(runtime), std::move(connections->ifs),
                                                          std::move(connections->command), std::move(*root),
                                                          settings, space));
}

// runtime_ is declared first, so it is initialized before ifs_ and command_, which need its
// executor for their connection locks.
IfsFileSystem::IfsFileSystem(std::unique_ptr<Runtime> runtime, IfsClient ifs, CommandClient command,
                             std::string remote_root, const MountSettings& settings, VolumeSpace space)
    : runtime_(std::move(runtime)),
      ifs_(std::make_shared<ConnectionLock<IfsClient>>(runtime_->executor(), std::move(ifs))),
      command_(std::make_shared<ConnectionLock<CommandClient>>(runtime_->executor(), std::move(command))),
      remote_root_(std::move(remote_root)),
      volume_label_(settings.host),
      cache_ttl_(settings.cache_ttl),
      clock_(settings.clock),
      lost_changes_(settings.lost_changes),
      entries_(settings.cache_ttl, settings.clock),
      listings_(settings.cache_ttl, settings.clock),
      metadata_cache_(settings.cache_ttl, settings.clock),
      max_file_size_(settings.max_file_size),
      volume_space_(space),
      recovery_copies_(settings.recovery_folder) {}

// The order matters: the pipe stops first, and every text is copied to disk before any step waits
// on the IBM i. Replacements are reported under each text's lock, write-backs run under its
// exchange, and the runtime shuts down last.
IfsFileSystem::~IfsFileSystem() {
  stop_metadata_pipe();
  // WinFsp closes no handle at unmount: members still open keep their changes until here. Windows ends
  // the process soon after it asks it to stop, however slow the IBM i is, so every text is copied first.
  keep_copies(true);
  // One snapshot serves both loops, so every text that is reported also gets its final write-back.
  const auto texts = member_texts_.live();
  // No operation can end a replacement now: one whose program was not done is never made, which the
  // user hears before any write-back waits on the IBM i.
  for (const auto& text : texts) {
    std::lock_guard lock(text->mutex);
    report_pending_replacements(*text);
  }
  for (const auto& text : texts) {
    std::lock_guard exchange(text->exchange);
    final_write_back(*text);
  }
  runtime_->shut_down();
}

// The swap under the mutex hands the sender to one caller only; later calls find an empty optional
// and do nothing. send runs outside the lock.
void IfsFileSystem::stop_metadata_pipe() {
  std::optional<metadata_pipe::ShutdownSender> sender;
  {
    std::lock_guard lock(pipe_shutdown_mutex_);
    sender.swap(pipe_shutdown_);
  }
  if (sender) sender->send();
}

// stop_sender_ is kept after sending, so each call sends again.
void IfsFileSystem::dispatcher_stopped(bool /*normally*/) {
  stop_metadata_pipe();
  std::lock_guard lock(stop_sender_mutex_);
  if (stop_sender_) stop_sender_->send();  // false once main stopped listening, which is fine
}

void IfsFileSystem::set_stop_sender(StopSender sender) {
  std::lock_guard lock(stop_sender_mutex_);
  stop_sender_.emplace(std::move(sender));
}

StatusResult<EntryInfo> IfsFileSystem::lookup_entry(std::string_view path) {
  // The root is answered without a request, as a directory with zero size and time.
  if (path == remote_root_)
    return EntryInfo{.member = std::nullopt, .size = 0, .modified = 0, .is_directory = true};
  if (auto cached = entries_.fresh(path)) return std::move(*cached);

  std::optional<MemberLocation> member;
  // A path that parses as a QSYS member is asked by the member's own path; any other path is
  // resolved first.
  if (auto parsed = morva::server::QsysMemberPath::parse(path))
    member = MemberLocation{std::move(parsed->library), std::move(parsed->file), std::move(parsed->path)};
  std::string asked = member ? member->path : morva::server::resolve_remote_path(path);
  auto found = with_ifs([&asked](IfsClient& client) { return client.stat(asked); });
  // Failures are not cached, so the next lookup asks again.
  if (!found) return std::unexpected(map_ifs_error(found.error()));

  EntryInfo entry{.member = std::move(member),
                  .size = found->size,
                  .modified = found->modified,
                  .is_directory = found->kind == morva::ifs::kDirectoryKind};
  entries_.insert(std::string(path), entry);
  return entry;
}

VolumeSize IfsFileSystem::volume_space() {
  VolumeSpace known;
  {
    std::lock_guard lock(volume_space_mutex_);
    known = volume_space_;
  }
  if (is_fresh(known.fetched_at, clock_(), cache_ttl_)) return {known.total, known.free};

  auto storage = with_command([](CommandClient& client) { return client.retrieve_system_storage(); });
  // On failure the old figures are returned and fetched_at stays old, so the next call asks again.
  if (!storage) {
    morva::log::debug(kLogTarget, "using cached IBM i storage capacity", {{"error", storage.error().text()}});
    return {known.total, known.free};
  }
  const VolumeSpace fetched = volume_space_of(*storage, clock_());
  std::lock_guard lock(volume_space_mutex_);
  volume_space_ = fetched;
  return {fetched.total, fetched.free};
}

std::shared_lock<FairSharedMutex> IfsFileSystem::hold_off_renames(std::string_view path) {
  // The notice only logs, and only when a rename holds or awaits the lock; path is still valid
  // because the notice runs before lock_shared returns.
  renames_.lock_shared([path] {
    morva::log::debug(kLogTarget, "opening waits for a rename under way", {{"path", path}});
  });
  // adopt_lock wraps the shared hold taken above without locking again, so the returned lock
  // releases it.
  return std::shared_lock(renames_, std::adopt_lock);
}

OpenFileRef IfsFileSystem::register_open_handle(OpenFile file) {
  auto shared = std::make_shared<SharedOpenFile>(std::move(file));
  std::lock_guard lock(open_handles_mutex_);
  // Expired entries are pruned at each registration; the context keeps only weak references, and
  // the caller's pointer owns the handle.
  std::erase_if(open_handles_, [](const auto& handle) { return handle.expired(); });
  open_handles_.push_back(shared);
  return shared;
}

std::vector<OpenFileRef> IfsFileSystem::live_open_handles() {
  std::vector<OpenFileRef> live;
  std::lock_guard lock(open_handles_mutex_);
  std::erase_if(open_handles_, [](const auto& handle) { return handle.expired(); });
  // Strong references keep each handle alive while the caller works on it, even if WinFsp closes
  // it meanwhile.
  for (const auto& handle : open_handles_)
    if (auto file = handle.lock()) live.push_back(std::move(file));
  return live;
}

OperationResult<void> IfsFileSystem::flush_volume() {
  // Each text with unsaved changes gets a local copy before any write-back; replacements are not
  // copied here.
  keep_copies(false);
  OperationResult<void> flushed;
  for (const auto& text : member_texts_.live()) {
    std::lock_guard exchange(text->exchange);
    auto written = write_back(*text);
    // The loop goes on after a failure so that every text is tried; flushed is replaced only while
    // it still holds success, so the first failure's status is the one kept.
    if (!written && flushed) flushed = fail(written.error().status);
  }
  return flushed;
}

StatusResult<std::shared_ptr<MemberText>> IfsFileSystem::open_member_text(std::string_view path,
                                                                          EntryInfo& entry) {
  std::string key = object_key(path);
  for (;;) {
    // find_or_add can return a text whose last handle has finished; it is forgotten and the loop
    // fetches a new one.
    auto text = member_texts_.find_or_add(key);
    // A text whose last handle is closing is written back first.
    std::lock_guard exchange(text->exchange);
    // The exchange is taken before the mutex and held through the load, so other openers of the
    // same key wait and the text is loaded once.
    std::unique_lock lock(text->mutex);
    if (text->done) {
      member_texts_.forget(text);
      continue;
    }
    if (!text->loaded) {
      lock.unlock();
      auto loaded = load_content(path, entry.member);
      // A failed load leaves the text unloaded and registered, so the next opener tries the load
      // again.
      if (!loaded) return std::unexpected(loaded.error());
      lock.lock();
      text->text = std::move(*loaded);
      text->modified = entry.modified;
      text->path = std::move(key);
      text->loaded = true;
    }
    text->names.emplace(path);
    // The entry takes the shared text's size, which differs from the remote size while other
    // handles hold unsaved changes.
    entry.size = text->text.size();
    entry.modified = text->modified;
    return text;
  }
}

std::shared_ptr<StreamFile> IfsFileSystem::open_stream_file(std::string_view path, EntryInfo& entry) {
  auto stream = stream_files_.find_or_add(object_key(path));
  std::lock_guard lock(stream->mutex);
  // Only the first handle seeds size and time from its entry; later handles take the shared values
  // instead.
  if (stream->handles == 0) {
    stream->size = entry.size;
    stream->modified = entry.modified;
  }
  ++stream->handles;
  entry.size = stream->size;
  entry.modified = stream->modified;
  return stream;
}

void IfsFileSystem::retarget_open_handles(std::string_view from, std::string_view to) {
  SharedStates<MemberText>::Moved moved_texts;
  SharedStates<StreamFile>::Moved moved_streams;
  for (const auto& handle : live_open_handles()) {
    std::lock_guard lock(handle->mutex);
    OpenFile& file = handle->file;
    auto moved = renamed_path(file.path, from, to);
    // A handle whose path is not under from gets no new path and is left alone.
    if (!moved) continue;
    morva::log::debug(kLogTarget, "updated open handle after rename",
                      {{"old_path", file.path}, {"new_path", *moved}});
    if (file.text) {
      std::lock_guard text_lock(file.text->mutex);
      file.text->drop_name(file.path);
      file.text->names.emplace(*moved);
      file.text->path = object_key(*moved);
      // The text's names, its key and any replacement follow the new path, under the text's lock.
      if (file.replacement) file.replacement->name = *moved;
      moved_texts.emplace_back(file.text->path, file.text);
    } else if (file.stream) {
      moved_streams.emplace_back(object_key(*moved), file.stream);
    }
    file.path = std::move(*moved);
  }
  // Both maps are rekeyed once, after every handle's lock has been released.
  member_texts_.rekey(std::move(moved_texts));
  stream_files_.rekey(std::move(moved_streams));
}

}  // namespace varlin::filesystem
