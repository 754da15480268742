/*
 * Builds Ogg movies in memory from a layout and decodes the sound of such a movie back to float
 * samples. EncodeVideo and EncodeAudio each turn the layout into a stream's first page, its
 * remaining header pages and its data pages stamped with a time. WriteTestMovie joins these in the
 * order Ogg demands: first pages of all streams, then the other headers, then data pages merged by
 * time. DecodeTestMovieAudio works from the finished bytes alone and shares no state with the
 * writer, so it can serve as an independent reference.
 */
#include "tests/modules/audio/video/test_movie_writer.h"

#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A finished page waiting to be interleaved. The time is where the page's content ends, in
// seconds, and order settles equal times.
struct TimedPage {
    double time = 0.0;
    int32_t order = 0;
    std::vector<uint8_t> bytes;
};

void Append(std::vector<uint8_t>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

// libogg's page points into buffers of its stream that later calls on that stream reuse, so a page
// kept for sorting must be copied out at once.
std::vector<uint8_t> PageBytes(const ogg_page& page)
{
    std::vector<uint8_t> bytes;
    Append(bytes, page);
    return bytes;
}

// The first page is held apart from the other headers because the first pages of all streams must
// come before any other page of the file.
struct VideoPart {
    std::vector<uint8_t> firstPage;
    std::vector<uint8_t> headerPages;
    std::vector<TimedPage> pages;
};

// Encodes each entry of layout.frames as one Theora frame. An empty duration writes no tag.
VideoPart EncodeVideo(const TestMovieLayout& layout, const std::string& duration)
{
    VideoPart part;
    th_info info;
    th_info_init(&info);
    // Theora codes whole 16 x 16 blocks, so the coded frame is the offset plus the picture,
    // rounded up to a multiple of 16: width 64 at offset 0 gives 64, at offset 4 gives 80.
    info.frame_width = uint32_t((layout.width + layout.pictureX + 15) & ~15);
    info.frame_height = uint32_t((layout.height + layout.pictureY + 15) & ~15);
    info.pic_width = uint32_t(layout.width);
    info.pic_height = uint32_t(layout.height);
    info.pic_x = uint32_t(layout.pictureX);
    info.pic_y = uint32_t(layout.pictureY);
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = TH_PF_420;
    info.quality = 63;
    info.fps_numerator = uint32_t(layout.fps);
    info.fps_denominator = 1;
    // The low 6 bits of a granule position count frames since the last keyframe; th_granule_time
    // needs this same setting to turn positions into seconds.
    info.keyframe_granule_shift = 6;
    th_enc_ctx* encoder = th_encode_alloc(&info);
    th_comment comment;
    th_comment_init(&comment);
    if (!duration.empty())
        th_comment_add_tag(&comment, const_cast<char*>("DURATION"), const_cast<char*>(duration.c_str()));
    // Serial numbers tell the streams of one file apart, so this one must stay clear of the audio
    // serials, which count up from 0x5000.
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x7000);
    ogg_packet packet;
    ogg_page page;
    bool first = true;
    // The first header packet must sit alone on its page, hence the flush right after it. The
    // later headers gather in the stream and are flushed after the loop, so that the first frame
    // starts on a fresh page.
    while (th_encode_flushheader(encoder, &comment, &packet) > 0) {
        ogg_stream_packetin(&stream, &packet);
        if (first) {
            while (ogg_stream_flush(&stream, &page) > 0)
                Append(part.firstPage, page);
            first = false;
        }
    }
    while (ogg_stream_flush(&stream, &page) > 0)
        Append(part.headerPages, page);

    const int32_t frameWidth = int32_t(info.frame_width), frameHeight = int32_t(info.frame_height);
    std::vector<uint8_t> planes[3];
    int32_t order = 0;
    for (size_t index = 0; index < layout.frames.size(); ++index) {
        const TestMovieColour& colour = layout.frames[index];
        // The stripe takes the next frame's colour, and the last frame wraps round to the first.
        const TestMovieColour& stripe = layout.frames[(index + 1) % layout.frames.size()];
        th_ycbcr_buffer buffer;
        for (int32_t plane = 0; plane < 3; ++plane) {
            // In 4:2:0 the chroma planes have half the luma size each way, 32 x 24 for a 64 x 48
            // frame. The division is exact because the coded size is a multiple of 16.
            const int32_t width = plane == 0 ? frameWidth : frameWidth / 2;
            const int32_t height = plane == 0 ? frameHeight : frameHeight / 2;
            planes[plane].assign(size_t(width) * size_t(height), 0);
            for (int32_t row = 0; row < height; ++row) {
                // Picture rows counted from the top of the picture, in this plane's units.
                const int32_t pictureRow = plane == 0 ? row - layout.pictureY : row - layout.pictureY / 2;
                // Brings chroma rows back to luma units so that the stripe ends at the same height
                // in each plane. With stripeRows 8, luma rows 0 to 7 are striped, and chroma rows
                // 0 to 3, since 3 * 2 < 8 but 4 * 2 is not.
                const int32_t scale = plane == 0 ? 1 : 2;
                const bool striped = layout.stripeRows > 0 && pictureRow >= 0 && pictureRow * scale < layout.stripeRows;
                const TestMovieColour& use = striped ? stripe : colour;
                const uint8_t value = plane == 0 ? use.y : plane == 1 ? use.u : use.v;
                std::memset(planes[plane].data() + size_t(row) * size_t(width), value, size_t(width));
            }
            buffer[plane].width = width;
            buffer[plane].height = height;
            buffer[plane].stride = width;
            buffer[plane].data = planes[plane].data();
        }
        th_encode_ycbcr_in(encoder, buffer);
        // The encoder marks the packet of the last frame as the end of the stream, so it has to be
        // told before that packet is taken out.
        const bool last = index + 1 == layout.frames.size();
        while (th_encode_packetout(encoder, last ? 1 : 0, &packet) > 0) {
            ogg_stream_packetin(&stream, &packet);
            // One page per frame keeps the pages in time order with the audio.
            while (ogg_stream_flush(&stream, &page) > 0)
                part.pages.push_back({th_granule_time(encoder, ogg_page_granulepos(&page)), order++, PageBytes(page)});
        }
    }
    ogg_stream_clear(&stream);
    th_comment_clear(&comment);
    th_encode_free(encoder);
    th_info_clear(&info);
    return part;
}

struct AudioPart {
    std::vector<std::vector<uint8_t>> firstPages;
    std::vector<uint8_t> headerPages;
    std::vector<TimedPage> pages;
};

// Encodes one tone once and puts the same packets into each of the audio streams, which therefore
// differ only in serial number. At least one stream is made, even when layout.audioStreams is 0.
AudioPart EncodeAudio(const TestMovieLayout& layout, const std::string& duration)
{
    AudioPart part;
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, layout.channels, layout.rate, 0.5f);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    if (!duration.empty())
        vorbis_comment_add_tag(&comment, "duration", duration.c_str());
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    std::vector<ogg_stream_state> streams(size_t(std::max(layout.audioStreams, 1)));
    for (size_t index = 0; index < streams.size(); ++index)
        ogg_stream_init(&streams[index], int(0x5000 + index));
    ogg_packet identification, comments, books;
    vorbis_analysis_headerout(&dsp, &comment, &identification, &comments, &books);
    ogg_page page;
    // ogg_stream_packetin copies the packet's bytes, so the same three header packets can be fed
    // to stream after stream.
    for (ogg_stream_state& stream : streams) {
        ogg_stream_packetin(&stream, &identification);
        std::vector<uint8_t> first;
        while (ogg_stream_flush(&stream, &page) > 0)
            Append(first, page);
        part.firstPages.push_back(first);
        ogg_stream_packetin(&stream, &comments);
        ogg_stream_packetin(&stream, &books);
        while (ogg_stream_flush(&stream, &page) > 0)
            Append(part.headerPages, page);
    }

    const int32_t total = int32_t(layout.seconds * layout.rate);
    int32_t written = 0;
    int32_t order = 0;
    bool ended = false;
    while (!ended) {
        // One second at 44100 Hz gives 43 blocks of 1024 samples, one of 68, and then a count of 0
        // that takes the ending branch.
        const int32_t count = std::min(1024, total - written);
        if (count > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, count);
            for (int32_t frame = 0; frame < count; ++frame) {
                // The phase comes from the sample's position in the whole tone, not in the block,
                // so the sine runs on without a jump at block borders.
                const double phase = 2.0 * M_PI * layout.toneHz * double(written + frame) / double(layout.rate);
                for (int32_t channel = 0; channel < layout.channels; ++channel)
                    buffer[channel][frame] = float(0.5 * std::sin(phase));
            }
            vorbis_analysis_wrote(&dsp, count);
            written += count;
        } else {
            // Writing zero samples tells libvorbis that the input has ended. The loop below must
            // still run after it, to collect the blocks held back until then.
            vorbis_analysis_wrote(&dsp, 0);
            ended = true;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                for (ogg_stream_state& stream : streams) {
                    ogg_stream_packetin(&stream, &packet);
                    // Unlike a flush, pageout gives a page only once enough data has gathered, so
                    // an audio page usually holds several packets. Its granule position counts
                    // samples up to the page's end: 22050 at 44100 Hz is 0.5 seconds.
                    while (ogg_stream_pageout(&stream, &page) > 0)
                        part.pages.push_back({double(ogg_page_granulepos(&page)) / layout.rate, order++, PageBytes(page)});
                }
            }
        }
    }
    // Packets too few to fill a page are still in the streams here; without this flush the end of
    // the tone would be lost.
    for (ogg_stream_state& stream : streams) {
        while (ogg_stream_flush(&stream, &page) > 0)
            part.pages.push_back({double(ogg_page_granulepos(&page)) / layout.rate, order++, PageBytes(page)});
        ogg_stream_clear(&stream);
    }
    // The block and the encoder state refer to the info, so the info is cleared last.
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return part;
}

}  // namespace

// No frames leaves out the video and zero channels leaves out the audio; a null durationComment
// becomes an empty string, which adds no tag.
std::vector<uint8_t> WriteTestMovie(const TestMovieLayout& layout)
{
    const std::string duration = layout.durationComment != nullptr ? layout.durationComment : "";
    const bool hasVideo = !layout.frames.empty();
    const bool hasAudio = layout.channels > 0;
    VideoPart video = hasVideo ? EncodeVideo(layout, duration) : VideoPart{};
    AudioPart audio = hasAudio ? EncodeAudio(layout, duration) : AudioPart{};
    std::vector<uint8_t> out = video.firstPage;
    for (const std::vector<uint8_t>& first : audio.firstPages)
        out.insert(out.end(), first.begin(), first.end());
    out.insert(out.end(), video.headerPages.begin(), video.headerPages.end());
    out.insert(out.end(), audio.headerPages.begin(), audio.headerPages.end());
    std::vector<TimedPage> pages = video.pages;
    for (TimedPage& page : audio.pages) {
        // Both encoders number their pages from 0. The offset puts video before audio when times
        // are equal: a video page at 0.25 s with order 0 precedes an audio page at 0.25 s with
        // order 1048576.
        page.order += 1 << 20;
        pages.push_back(page);
    }
    std::stable_sort(pages.begin(), pages.end(), [](const TimedPage& a, const TimedPage& b) {
        return a.time != b.time ? a.time < b.time : a.order < b.order;
    });
    for (const TimedPage& page : pages)
        out.insert(out.end(), page.bytes.begin(), page.bytes.end());
    return out;
}

// Returns the samples of the first Vorbis stream, interleaved by channel. Without such a stream
// the result is empty, and channels and rate are 0.
std::vector<float> DecodeTestMovieAudio(const std::vector<uint8_t>& movie, int32_t& channels, int32_t& rate)
{
    std::vector<float> samples;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, long(movie.size()));
    std::memcpy(buffer, movie.data(), movie.size());
    ogg_sync_wrote(&sync, long(movie.size()));
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    bool found = false;
    int32_t headers = 0;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) > 0) {
        // Until a Vorbis stream is found, each stream's first page is tried in turn. A Theora
        // header is refused by vorbis_synthesis_headerin, and its stream state is dropped before
        // the next try.
        if (!found) {
            if (ogg_page_bos(&page) == 0)
                continue;
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            ogg_stream_pagein(&stream, &page);
            ogg_packet packet;
            if (ogg_stream_packetout(&stream, &packet) == 1 && vorbis_synthesis_headerin(&info, &comment, &packet) == 0) {
                found = true;
                headers = 1;
            } else {
                ogg_stream_clear(&stream);
            }
            continue;
        }
        // A page with another serial number is rejected here, which filters out the video and any
        // further audio streams.
        if (ogg_stream_pagein(&stream, &page) != 0)
            continue;
        ogg_packet packet;
        while (ogg_stream_packetout(&stream, &packet) == 1) {
            // The decoder can be set up only after the third header, which carries the codebooks.
            if (headers < 3) {
                vorbis_synthesis_headerin(&info, &comment, &packet);
                if (++headers == 3) {
                    vorbis_synthesis_init(&dsp, &info);
                    vorbis_block_init(&dsp, &block);
                }
                continue;
            }
            if (vorbis_synthesis(&block, &packet) == 0)
                vorbis_synthesis_blockin(&dsp, &block);
            float** pcm = nullptr;
            int count = 0;
            // The first audio packet yields no samples, since each block is overlapped with the
            // one before. vorbis_synthesis_read must consume what was copied, or pcmout would
            // return the same samples forever.
            while ((count = vorbis_synthesis_pcmout(&dsp, &pcm)) > 0) {
                for (int frame = 0; frame < count; ++frame)
                    for (int channel = 0; channel < info.channels; ++channel)
                        samples.push_back(pcm[channel][frame]);
                vorbis_synthesis_read(&dsp, count);
            }
        }
    }
    // Read before vorbis_info_clear below, which resets these fields.
    channels = info.channels;
    rate = int32_t(info.rate);
    if (found) {
        // Clears only what was set up: the block and decoder exist after three headers, the stream
        // only once one was found.
        if (headers >= 3) {
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        ogg_stream_clear(&stream);
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    ogg_sync_clear(&sync);
    return samples;
}
