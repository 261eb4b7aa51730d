#pragma once
// Walk-shaped records of every parsed-document family, as JSON text with
// every key of the record present (optional ones with a value), and a whole
// walk result assembled from them.
#include <string>

namespace corvane::test {

inline const std::string kMobID =
    R"({"raw":"urn:smpte:umid:060a2b34.01010105.01010f20.13000000.a1b2c3d4.e5f60718.293a4b5c.6d7e8f90",)"
    R"("hex":"060a2b340101010501010f2013000000a1b2c3d4e5f60718293a4b5c6d7e8f90"})";
inline const std::string kRate24 = R"({"num":24,"den":1})";
inline const std::string kRate48k = R"({"num":48000,"den":1})";

inline const std::string kNoEnvelope = R"({"present":false,"kind":"none"})";
inline const std::string kFadeIn =
    R"({"present":true,"kind":"fade_in","duration_edit_units":12,"raw_flags":0,"curve_type":"single_curve",)"
    R"("interpolation":"linear","interpolation_raw_name":"LinearInterp","points":[{"time_norm":0,"value":0},)"
    R"({"time_norm":1,"value":1.0}],"cut_point_edit_units":0,"previous_clip_index":0,"next_clip_index":1,)"
    R"("timeline_start_edit_units":0,"points_2":[]})";
inline const std::string kGainAutomation =
    R"({"present":true,"kind":"variable","raw_flags":0,"interpolation":"linear",)"
    R"("interpolation_raw_name":"LinearInterp","constant_value":0.5,"constant_value_rational":{"num":1,"den":2},)"
    R"("points":[{"time_norm":0.5,"value":0.7079,"value_rational":{"num":7079,"den":10000},)"
    R"("in_tangent":{"pos":-0.1,"val":0},"out_tangent":{"pos":0.1,"val":0}}]})";
inline const std::string kStaticGain =
    R"({"present":true,"kind":"constant","raw_flags":0,"interpolation":"none","constant_value":0.5,)"
    R"("constant_value_rational":{"num":1,"den":2},"points":[]})";

inline const std::string kSourceReference =
    R"({"essence_index":0,"channel":1,"source_mob_id":)" + kMobID + R"(,"master_mob_id":)" + kMobID +
    R"(,"source_mob_slot_id":1,"master_mob_slot_id":1,"slot_edit_rate":)" + kRate48k +
    R"(,"slot_origin_edit_units":0})";
inline const std::string kRenderedEffect = R"({"operation_name":"Audio Gain","source_start_edit_units":5,)"
                                           R"("source_references":[)" +
                                           kSourceReference + "]}";
inline const std::string kAbsorbed =
    R"({"component_path":[0,3],"timeline_start_edit_units":90,"timeline_duration_edit_units":10})";
inline const std::string kFiller = R"({"start_edit_units":100,"duration_edit_units":20})";
inline const std::string kCrossfade =
    R"({"previous_clip_index":1,"next_clip_index":2,"fade":{"present":true,"kind":"crossfade",)"
    R"("duration_edit_units":10,"cut_point_edit_units":5,"raw_flags":0,"curve_type":"single_curve",)"
    R"("interpolation":"linear","previous_clip_index":1,"next_clip_index":2,"timeline_start_edit_units":95,)"
    R"("points":[],"points_2":[]}})";

inline std::string clipJSON() {
    return R"({"clip_index":1,"name":"Door slam","timeline_start_edit_units":0,"timeline_duration_edit_units":100,)"
           R"("source_start_edit_units":7,"channel_count":1,"is_muted":false,"static_gain":)" +
           kStaticGain + R"(,"gain_automation":)" + kGainAutomation + R"(,"fade_in":)" + kFadeIn +
           R"(,"fade_out":)" + kNoEnvelope + R"(,"source_references":[)" + kSourceReference +
           R"(],"_subclip_hops":["CompositionMob:Usage_SubClip"],"_walk_op":"Audio Channel Combiner",)"
           R"("rendered_effect":)" +
           kRenderedEffect + R"(,"component_path":[0,2],"_absorbed_components":[)" + kAbsorbed + "]}";
}

inline std::string trackJSON() {
    return R"({"number":1,"name":"A1","format":"mono","format_code":1,"edit_rate":)" + kRate24 +
           R"(,"is_muted":false,"is_soloed":false,"gain":)" + kNoEnvelope + R"(,"pan":)" + kNoEnvelope +
           R"(,"clips":[)" + clipJSON() + R"(],"crossfades":[)" + kCrossfade + R"(],"filler_segments":[)" +
           kFiller +
           R"(],"physical_track_number":1,"channel_count":1,"physical_slot_index":2,"slot_id":4294967295})";
}

inline const std::string kUserComment = R"({"name":"Comments","value":"final mix"})";
inline const std::string kSourceTimecode =
    R"({"start_edit_units":86400,"fps":24,"is_drop_frame":false,"edit_rate":)" + kRate24 +
    R"(,"source_offset_edit_units":12})";
inline const std::string kPhysicalSource =
    R"({"mob_id":)" + kMobID + R"(,"name":"TAPE 001","descriptor":"TapeDescriptor"})";

inline std::string essenceJSON() {
    return R"({"index":0,"name":"Door slam","unique_name":"Door slam.wav","original_file_path":"/Media/a.wav",)"
           R"("usable_file_path":"/Media/a.wav","is_embedded":true,"type":"WAVE","source_mob_id":)" +
           kMobID + R"(,"master_mob_id":)" + kMobID + R"(,"sample_rate_hz":48000,"sample_rate_rational":)" +
           kRate48k +
           R"(,"sample_size_bits":24,"channel_count":1,"length_samples_per_channel":480000,)"
           R"("source_mob_slot_id":1,"master_mob_slot_id":1,"source_mob_slot_edit_rate":)" +
           kRate48k +
           R"(,"source_mob_slot_origin_edit_units":0,"source_origin_samples":0,"is_float":false,)"
           R"("has_bext":true,"user_comments":[)" +
           kUserComment + R"(],"source_timecode":)" + kSourceTimecode + R"(,"physical_source":)" +
           kPhysicalSource + "}";
}

inline const std::string kLinkedVideo =
    R"({"stored_width":1920,"stored_height":1080,"image_aspect_ratio":{"num":16,"den":9},)"
    R"("frame_layout":"FullFrame","compression":"DNxHD","frame_rate":{"num":24000,"den":1001}})";

inline std::string linkedSourceJSON() {
    return R"({"source_mob_id":)" + kMobID +
           R"(,"name":"V001","kind":"video","path":"file:///Media/v.mxf",)"
           R"("container":"CDCI","sample_rate_hz":0,"sample_size_bits":0,"channel_count":0,"video":)" +
           kLinkedVideo + "}";
}

inline const std::string kHeader =
    R"({"last_modified":"2021-03-04T05:06:07Z","version":{"major":1,"minor":1},"object_model_version":1,)"
    R"("operational_pattern":"0d010201-0100-0000-060e-2b3404010105"})";
inline const std::string kIdentification =
    R"({"company_name":"Studio","product_name":"Editor","product_version_string":"1.2","platform":"Linux",)"
    R"("date":"2021-03-04T05:06:07Z","product_id":"b1f4e4f1-ac3c-4ab8-9e09-ed6e8de7b6e8",)"
    R"("generation_auid":"00000000-0000-0000-0000-000000000001"})";
inline const std::string kDiagnostic =
    R"({"code":"container.chain_truncated","layer":"container","at":"/Header-2","message":"chain cut",)"
    R"("detail":{"sector":"12","expected":"4"}})";

inline const std::string kSpeedPoint =
    R"({"time":{"num":0,"den":1},"value":{"num":1,"den":2},"in_tangent":{"pos":0.5,"val":0.25},)"
    R"("out_tangent":{"pos":1,"val":0}})";
inline std::string speedMapJSON() {
    return R"({"interpolation_raw_name":"LinearInterp","base_frame":10.5,"points":[)" + kSpeedPoint +
           R"(,{"time":{"num":48,"den":1},"value":{"num":1,"den":1}}]})";
}
inline std::string videoClipJSON() {
    return R"({"layer":0,"name":"V clip","timeline_start_edit_units":0,"length_edit_units":48,)"
           R"("source_start_edit_units":86400,"mob_id":)" +
           kMobID +
           R"(,"slot_id":1,)"
           R"("operation_raw_name":"Motion Control","speed_ratio":{"num":1,"den":2},"speed_map":)" +
           speedMapJSON() +
           R"(,"transition_in_edit_units":0,"transition_out_edit_units":6,"is_muted":true,)"
           R"("file_mob_id":)" +
           kMobID + "}";
}
inline std::string videoTrackJSON() {
    return R"({"number":1,"slot_id":1,"physical_slot_index":0,"name":"V1","kind":"video","length_edit_units":48,)"
           R"("edit_rate":)" +
           kRate24 + R"(,"clip_count":1,"clips":[)" + videoClipJSON() + "]}";
}

inline const std::string kTimecode =
    R"({"present":true,"start_edit_units":86400,"fps":24,"is_drop_frame":false,"edit_rate":{"num":24,"den":1}})";
inline const std::string kEdgeCode =
    R"({"slot_id":3,"edit_rate":{"num":24,"den":1},"start_edit_units":0,"film_kind":"Ft35MM",)"
    R"("code_format":"EtKeycode","header":[75,75],"length_edit_units":48})";
inline std::string compositionJSON() {
    return R"({"name":"Reel 1","start_edit_units":0,"start_edit_rate":)" + kRate24 +
           R"(,"length_edit_units":48,"length_edit_rate":)" + kRate24 +
           R"(,"dominant_sample_rate_hz":48000,"dominant_sample_rate_rational":)" + kRate48k +
           R"(,"dominant_sample_size_bits":24,"timecode":)" + kTimecode + R"(,"timeline_edit_rate":)" +
           kRate24 + R"(,"user_comments":[)" + kUserComment + R"(],"edge_codes":[)" + kEdgeCode + "]}";
}
inline const std::string kCompositionInfo =
    R"({"name":"Reel 1","mob_id":)" + kMobID +
    R"(,"usage_code":"Usage_TopLevel","slot_count":3,"is_topmost":true})";
inline const std::string kMarker =
    R"({"position_edit_units":24,"edit_rate":{"num":24,"den":1},"comment":"check sync","user":"ed",)"
    R"("track":"V1","color":{"r":65535,"g":0,"b":0}})";

// A whole walk result (every list with one entry, every optional key set).
inline std::string documentJSON() {
    return R"({"schema_version":1,"parser":"corvane_native","parser_version":"0.2","source_file":"/tmp/a.aaf",)"
           R"("source_size_bytes":123456,"parse_status":"ok","parse_error_message":"none","parse_duration_ms":1.5,)"
           R"("composition":)" +
           compositionJSON() + R"(,"tracks":[)" + trackJSON() + R"(],"essences":[)" + essenceJSON() +
           R"(],"markers":[)" + kMarker +
           R"(],"_walker_errors":[{"_walk_error":"cycle",)"
           R"("_at":"emitClip"}],"document_token":"corvane-doc-1-a","identifications":[)" +
           kIdentification + R"(],"video_tracks":[)" + videoTrackJSON() + R"(],"linked_sources":[)" +
           linkedSourceJSON() + R"(],"header":)" + kHeader + R"(,"compositions":[)" + kCompositionInfo +
           R"(],"_diagnostics":[)" + kDiagnostic + "]}";
}

} // namespace corvane::test
