/*
 * Receives a signed form upload as a stream and stores its one file. Each chunk goes through write
 * into the multipart reader, which calls begin, data and end for the parts. Text fields are
 * collected first; when the file part begins they are checked against the signature, and the
 * file's bytes then go straight to a writer. A refusal at any stage is kept in refusal_ and
 * becomes the answer, and finish commits the file and records it.
 */
#include "api/upload.hpp"

#include <iostream>
#include <map>

#include "api/input.hpp"
#include "files/multipart.hpp"
#include "files/upload_signature.hpp"
#include "util/clock.hpp"

namespace lumo::api {
namespace {

constexpr std::size_t kMaxFields = 16;
constexpr std::size_t kMaxFieldBytes = 1024;

class UploadSink final : public http::BodySink {
public:
    UploadSink(Context& ctx, const std::optional<std::string>& boundary, unsigned version)
        : ctx_(ctx),
          version_(version),
          reader_(boundary.value_or(""), {[this](const files::PartHeader& h) { return begin(h); },
                                          [this](std::string_view d) { return data(d); }, [this] { return end(); }}) {
        // write and finish test the refusal first, so a reader built with an empty boundary is
        // never fed.
        if (!boundary) refusal_ = fail(kRefused, "上传格式错误");
    }

    std::optional<http::Response> write(std::string_view bytes) override {
        if (refusal_) return answer(*refusal_);
        try {
            auto status = reader_.feed(bytes);
            if (status == files::MultipartReader::Status::Malformed) return answer(fail(kRefused, "上传格式错误"));
            // begin and data cannot answer by themselves; they leave the reason in refusal_, which
            // is picked up once feed returns.
            if (refusal_) return answer(*refusal_);
        } catch (const std::exception& e) {
            std::cerr << "lumo-server: upload failed: " << e.what() << '\n';
            return answer(fail(kRefused, "文件保存失败"));
        }
        return std::nullopt;
    }

    http::Response finish() override {
        if (refusal_) return answer(*refusal_);
        if (reader_.status() != files::MultipartReader::Status::Complete) return answer(fail(kRefused, "上传格式错误"));
        // Must stay ahead of the commit: without a file part there is no writer to dereference.
        if (!fileDone_) return answer(fail(kRefused, "缺少上传文件"));
        try {
            // Committed before it is recorded, so a failed commit leaves no record of a file that
            // is not there.
            writer_->commit();
            ctx_.store.saveObject({bucket_, key_, uid_, static_cast<std::int64_t>(writer_->size()), contentType_});
        } catch (const std::exception& e) {
            std::cerr << "lumo-server: upload failed: " << e.what() << '\n';
            return answer(fail(kRefused, "文件保存失败"));
        }
        return answer(ok(
            {{"bucket", bucket_}, {"key", key_}, {"url", ctx_.options.publicUrl + "/file/" + bucket_ + "/" + key_}}));
    }

private:
    http::Response answer(const Envelope& envelope) const { return respond(envelope, version_); }

    // Returns false so that a callback can refuse and stop in one statement.
    bool refuse(Envelope envelope) {
        refusal_ = std::move(envelope);
        return false;
    }

    bool begin(const files::PartHeader& part) {
        if (part.name != "file") {
            if (fields_.size() >= kMaxFields) return refuse(fail(kRefused, "上传格式错误"));
            // A map does not move its elements when others are added, so the pointer stays valid.
            // A repeated field starts over with an empty value.
            field_ = &fields_[part.name];
            field_->clear();
            return true;
        }
        field_ = nullptr;
        if (writer_) return refuse(fail(kRefused, "上传格式错误"));
        // The fields must come before the file in the form, because they are read here and a later
        // one has no effect on the check.
        bucket_ = fields_["bucket"];
        key_ = fields_["key"];
        auto expires = parseId(fields_["expires"]);
        auto uid = parseId(fields_["uid"]);
        // In milliseconds, while the signature's expiry is in seconds: hence now / 1000 for the
        // check and *expires * 1000 for the claim.
        auto now = util::nowMs();
        if (!expires || !uid ||
            !files::verifyUploadSignature(ctx_.uploadSecret, bucket_, key_, *expires, *uid, fields_["signature"],
                                          now / 1000))
            return refuse(fail(kDenied, "上传签名无效或已过期"));
        const auto* rule = files::findBucket(bucket_);
        if (!rule || !files::validKey(key_)) return refuse(fail(kRefused, "文件名不合法"));
        // A signature uploads one file: a copy of the form cannot replace it later.
        if (!ctx_.guards.uploadSignatures.claim(fields_["signature"], *expires * 1000, now))
            return refuse(fail(kDenied, "上传签名已使用"));
        uid_ = *uid;
        limit_ = files::sizeLimit(*rule, key_);
        contentType_ = part.contentType;
        writer_.emplace(*ctx_.objects.pathOf(bucket_, key_));
        inFile_ = true;
        return true;
    }

    bool data(std::string_view bytes) {
        if (inFile_) {
            // Tested before writing, so the file never grows past the limit: with 90 of 100 bytes
            // written, 10 more pass and 11 are refused.
            if (writer_->size() + bytes.size() > limit_)
                return refuse(fail(kRefused, "文件大小超出限制（图片10MB，视频和文件50MB）"));
            writer_->write(bytes);
            return true;
        }
        if (!field_) return true;
        if (field_->size() + bytes.size() > kMaxFieldBytes) return refuse(fail(kRefused, "上传格式错误"));
        field_->append(bytes);
        return true;
    }

    bool end() {
        // Only the end of the file part sets this; the end of a text field leaves it alone.
        if (inFile_) fileDone_ = true;
        inFile_ = false;
        field_ = nullptr;
        return true;
    }

    Context& ctx_;
    unsigned version_;
    files::MultipartReader reader_;
    std::optional<Envelope> refusal_;
    std::map<std::string, std::string> fields_;
    // Points into fields_ while a text field is being read, and is null during the file and
    // between parts.
    std::string* field_ = nullptr;
    std::optional<files::ObjectStore::Writer> writer_;
    bool inFile_ = false;
    bool fileDone_ = false;
    std::string bucket_, key_, contentType_;
    store::Id uid_ = 0;
    std::uint64_t limit_ = 0;
};

}  // namespace

std::unique_ptr<http::BodySink> uploadSink(Context& ctx, const http::RequestHeader& header) {
    auto type = header.find(http::bhttp::field::content_type);
    auto boundary = type == header.end()
                        ? std::nullopt
                        : files::boundaryOf(std::string_view(type->value().data(), type->value().size()));
    // The sink is built even without a usable content type, so that the client gets its refusal as
    // a normal answer.
    return std::make_unique<UploadSink>(ctx, boundary, header.version());
}

}  // namespace lumo::api
