#include "formats/pdf/qpdf/object_streams.h"

#include <set>

#include "formats/pdf/qpdf/stream_sink.h"

namespace tolvo::pdf {

std::expected<std::unordered_map<std::uint64_t, Shape>, std::string> compressed_shapes(
    QPDF& reader, const std::map<QPDFObjGen, QPDFXRefEntry>& table) {
    std::map<int, std::set<int>> members;  // object stream number -> the objects in it
    for (const auto& [id, entry] : table)
        if (entry.getType() == 2 && id.getGen() == 0) members[entry.getObjStreamNumber()].insert(id.getObj());
    std::unordered_map<std::uint64_t, Shape> shapes;
    for (const auto& [number, objects] : members) {
        QPDFObjectHandle stream = reader.getObject(number, 0);
        if (!stream.isStream()) continue;
        std::string data;
        StreamSink sink(&data, kObjectStreamLimit);
        sink.pipe(stream, qpdf_dl_specialized);
        if (sink.past_limit()) {
            return std::unexpected("object stream " + std::to_string(number) + " 0 decodes to more than " +
                                   std::to_string(kObjectStreamLimit) + " bytes");
        }
        QPDFObjectHandle count = stream.getDict().getKey("/N");
        QPDFObjectHandle first = stream.getDict().getKey("/First");
        if (!count.isInteger() || !first.isInteger()) continue;
        const long long size = static_cast<long long>(data.size());
        const long long start = first.getIntValue();
        if (start < 0 || start > size) continue;
        Buffer buffer(reinterpret_cast<unsigned char*>(data.data()), data.size());
        const auto input = std::make_shared<BufferInputSource>("", &buffer);
        for (const auto& [object, offset] : object_stream_offsets(input, count.getIntValue())) {
            if (!objects.contains(object) || offset < 0 || offset > size - start) continue;
            std::optional<Shape> shape = read_shape(input, start + offset, false);
            if (shape) shapes.emplace(object_key(QPDFObjGen(object, 0)), std::move(*shape));
        }
    }
    return shapes;
}

}  // namespace tolvo::pdf
