// The fake server's in-memory data: people, tasks with their comments and
// time logs. Seeded with believable fixtures; every backend gets its own copy.
import type { ServerTaskComment, TaskPriority, TaskStatus, TaskType, WeatherSnapshot } from "../../web/contract/tasks";

export interface Person {
  id: string;
  name: string;
}

export interface StoredTimeLog {
  id: string;
  userId: string;
  minutes: number | null;
  description: string | null;
  startedAt: Date;
  isRunning: boolean;
}

export interface StoredAttachment {
  id: string;
  name: string;
  url: string;
  type: string | null;
  size: number | null;
  variants: Record<string, string> | null;
  processingStatus: string | null;
  blurDataUrl: string | null;
}

// A review step as the server took it: which procedure, what it was sent and by whom.
export interface StoredReview {
  procedure: string;
  input: Record<string, unknown>;
  by: string;
  at: Date;
}

export interface StoredTask {
  id: string;
  title: string;
  description: string | null;
  status: TaskStatus;
  priority: TaskPriority;
  taskType: TaskType;
  dueDate: Date | null;
  customerName: string | null;
  projectId: string | null;
  projectName: string | null;
  projectIsHouse: boolean;
  assignedTo: string | null;
  assignedExternalProfileId: string | null;
  parentTaskId: string | null;
  currentVersionId: string | null;
  currentVersionSubmittedBy: string | null;
  estimatedMinutes: number | null;
  locationName: string | null;
  locationLat: string | null;
  locationLng: string | null;
  weatherSnapshot: WeatherSnapshot | null;
  weatherSnapshotAt: Date | null;
  // When the task last reached done; null while it is not done.
  completedAt: Date | null;
  comments: ServerTaskComment[];
  timeLogs: StoredTimeLog[];
  attachments: StoredAttachment[];
  reviews: StoredReview[];
}

export interface Store {
  now: () => number;
  people: Person[];
  tasks: StoredTask[];
  nextId(prefix: string): string;
  findTask(id: string): StoredTask | undefined;
  personName(id: string | null): string | null;
}

const DAY = 24 * 60 * 60 * 1000;

// A tiny picture of shelves, as an inline image the page's policy allows.
const THUMBNAIL =
  "data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 4 3'%3E%3Crect width='4' height='3' fill='%23c9b79c'/%3E%3Crect y='1' width='4' height='0.3' fill='%237a6a55'/%3E%3Crect y='2.2' width='4' height='0.3' fill='%237a6a55'/%3E%3C/svg%3E";

export const people: Person[] = [
  { id: "usr_ayse", name: "Ayşe Yılmaz" },
  { id: "usr_mehmet", name: "Mehmet Demir" },
  { id: "usr_zeynep", name: "Zeynep Kaya" },
  { id: "usr_can", name: "Can Öztürk" },
];

// A day relative to today, at the given hour (local time of the server).
function day(now: number, offset: number, hour = 10): Date {
  const date = new Date(now + offset * DAY);
  date.setHours(hour, 0, 0, 0);
  return date;
}

function task(fields: Partial<StoredTask> & Pick<StoredTask, "id" | "title" | "status" | "taskType">): StoredTask {
  return {
    description: null,
    priority: "medium",
    dueDate: null,
    customerName: null,
    projectId: null,
    projectName: null,
    projectIsHouse: false,
    assignedTo: null,
    assignedExternalProfileId: null,
    parentTaskId: null,
    currentVersionId: null,
    currentVersionSubmittedBy: null,
    estimatedMinutes: null,
    locationName: null,
    locationLat: null,
    locationLng: null,
    weatherSnapshot: null,
    weatherSnapshotAt: null,
    completedAt: null,
    comments: [],
    timeLogs: [],
    attachments: [],
    reviews: [],
    ...fields,
  };
}

function seedTasks(now: number): StoredTask[] {
  return [
    task({
      id: "tsk_201",
      title: "Moda Kafe tanıtım çekimi",
      description: "Mekân içi ve dış cephe, ürün yakın planları.",
      status: "wrapped",
      taskType: "shoot",
      priority: "high",
      dueDate: day(now, -1),
      customerName: "Moda Kafe",
      projectId: "prj_11",
      projectName: "Moda Kafe Lansman",
      assignedTo: "usr_ayse",
      locationName: "Moda, Kadıköy",
      locationLat: "40.9869",
      locationLng: "29.0262",
      comments: [
        {
          id: "cmt_1",
          comment: "Çekim tamamlandı, iki kart dolu. Yarın aktarım yapılacak.",
          audience: "internal",
          createdAt: day(now, -1, 18),
          userName: "Ayşe Yılmaz",
        },
      ],
    }),
    task({
      id: "tsk_202",
      title: "Bosphorus Otel drone çekimi",
      status: "wrapped",
      taskType: "field_work",
      dueDate: day(now, -2),
      customerName: "Bosphorus Otel",
      projectId: "prj_12",
      projectName: "Otel Sezon Açılışı",
      assignedTo: "usr_mehmet",
      locationName: "Bebek, Beşiktaş",
      locationLat: "41.0766",
      locationLng: "29.0434",
      comments: [
        {
          id: "cmt_2",
          comment: "Rüzgâr öğleden sonra arttı, son uçuş iptal edildi.",
          audience: "internal",
          createdAt: day(now, -2, 17),
          userName: "Mehmet Demir",
        },
        {
          id: "cmt_3",
          comment: "Müşteri gün batımı planlarını özellikle istedi.",
          audience: "partner",
          createdAt: day(now, -2, 19),
          userName: "Zeynep Kaya",
        },
      ],
    }),
    task({
      id: "tsk_203",
      title: "Anadolu Lezzetleri menü fotoğrafları",
      status: "wrapped",
      taskType: "shoot",
      dueDate: day(now, -3),
      customerName: "Anadolu Lezzetleri",
      projectId: "prj_13",
      projectName: "Menü Yenileme",
      assignedTo: "usr_zeynep",
      locationName: "Nişantaşı, Şişli",
    }),
    // No customer on record: only a manual entry can carry its files.
    task({
      id: "tsk_204",
      title: "Ofis ekip fotoğrafı",
      status: "wrapped",
      taskType: "shoot",
      dueDate: day(now, -4),
      projectId: "prj_01",
      projectName: "Ajans İçi",
      projectIsHouse: true,
      assignedTo: "usr_can",
    }),
    task({
      id: "tsk_205",
      title: "Kadıköy sokak röportajları",
      status: "planned",
      taskType: "shoot",
      dueDate: day(now, 3),
      customerName: "Kadıköy Belediyesi",
      projectId: "prj_14",
      projectName: "Semt Sesleri",
      assignedTo: "usr_ayse",
      locationName: "Kadıköy İskele",
      locationLat: "40.9910",
      locationLng: "29.0230",
      weatherSnapshot: {
        droneScore: "riskli",
        droneLabel: "Rüzgâr sınırda, kısa uçuşlar yapılabilir",
        reasons: ["Rüzgâr 28 km/h", "Öğleden sonra bulut artıyor"],
        temperature: 14,
        windSpeed: 28,
        humidity: 71,
        cloudCover: 55,
      },
      weatherSnapshotAt: day(now, 0, 8),
    }),
    task({
      id: "tsk_206",
      title: "Moda Kafe sezon videosu kurgusu",
      status: "transferred",
      taskType: "shoot",
      dueDate: day(now, -10),
      customerName: "Moda Kafe",
      projectId: "prj_11",
      projectName: "Moda Kafe Lansman",
      assignedTo: "usr_mehmet",
    }),
    task({
      id: "tsk_101",
      title: "Kadıköy çekimi ekipman listesi",
      status: "in_progress",
      taskType: "general",
      priority: "high",
      dueDate: day(now, 1, 17),
      projectId: "prj_14",
      projectName: "Semt Sesleri",
      assignedTo: "usr_ayse",
      estimatedMinutes: 60,
      description: "Kamera, ışık ve ses ekipmanı.\nYedek bataryaları unutma.",
      timeLogs: [
        { id: "log_1", userId: "usr_ayse", minutes: 50, description: "Depo sayımı", startedAt: day(now, -2, 10), isRunning: false },
        { id: "log_2", userId: "usr_mehmet", minutes: 25, description: "Kiralık lens listesi", startedAt: day(now, -1, 14), isRunning: false },
      ],
      attachments: [
        {
          id: "att_1",
          name: "ekipman-listesi.jpg",
          url: "https://media.example.test/att_1/original.jpg",
          type: "image",
          size: 248_320,
          // Inline, so the cover shows without a media server.
          variants: { thumbnail: THUMBNAIL },
          processingStatus: "done",
          blurDataUrl: THUMBNAIL,
        },
        {
          id: "att_2",
          name: "mekan-turu.mp4",
          url: "https://media.example.test/att_2/original.mp4",
          type: "video",
          size: 73_400_320,
          variants: null,
          processingStatus: "processing",
          blurDataUrl: null,
        },
        {
          id: "att_3",
          name: "izin-yazisi.pdf",
          url: "https://media.example.test/att_3/izin-yazisi.pdf",
          type: "document",
          size: null,
          variants: null,
          processingStatus: "failed",
          blurDataUrl: null,
        },
      ],
    }),
    task({
      id: "tsk_102",
      title: "Moda Kafe lansman afişi",
      status: "client_review",
      taskType: "design",
      dueDate: day(now, 2, 12),
      customerName: "Moda Kafe",
      projectId: "prj_11",
      projectName: "Moda Kafe Lansman",
      assignedTo: "usr_ayse",
      currentVersionId: "ver_7",
      currentVersionSubmittedBy: "usr_ayse",
      estimatedMinutes: 240,
    }),
    task({
      id: "tsk_103",
      title: "Otel sezon açılışı basın bülteni",
      status: "internal_review",
      taskType: "copywriting",
      priority: "urgent",
      dueDate: day(now, 0, 18),
      customerName: "Bosphorus Otel",
      projectId: "prj_12",
      projectName: "Otel Sezon Açılışı",
      assignedTo: "usr_zeynep",
      currentVersionId: "ver_9",
      currentVersionSubmittedBy: "usr_zeynep",
    }),
    task({
      id: "tsk_104",
      title: "Haftalık içerik planlama toplantısı",
      status: "todo",
      taskType: "meeting",
      priority: "low",
      dueDate: day(now, 1, 9),
      projectId: "prj_01",
      projectName: "Ajans İçi",
      projectIsHouse: true,
      assignedTo: "usr_ayse",
    }),
    task({
      id: "tsk_105",
      title: "Afiş için ürün metinleri",
      status: "todo",
      taskType: "copywriting",
      dueDate: day(now, 1, 15),
      projectId: "prj_11",
      projectName: "Moda Kafe Lansman",
      assignedTo: "usr_ayse",
      parentTaskId: "tsk_101",
    }),
  ];
}

// A small deterministic generator, so every run seeds the same tasks.
function seededRandom(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const CUSTOMERS: ReadonlyArray<{ customer: string | null; projectId: string | null; project: string | null; house?: boolean }> = [
  { customer: "Moda Kafe", projectId: "prj_11", project: "Moda Kafe Lansman" },
  { customer: "Bosphorus Otel", projectId: "prj_12", project: "Otel Sezon Açılışı" },
  { customer: "Anadolu Lezzetleri", projectId: "prj_13", project: "Menü Yenileme" },
  { customer: "Kadıköy Belediyesi", projectId: "prj_14", project: "Semt Sesleri" },
  { customer: "Ege Zeytinyağları", projectId: "prj_15", project: "Hasat Kampanyası" },
  { customer: "Karaköy Tasarım Evi", projectId: "prj_16", project: "Mağaza Açılışı" },
  { customer: "Marmara Spor Kulübü", projectId: "prj_17", project: "Forma Tanıtımı" },
  { customer: null, projectId: "prj_01", project: "Ajans İçi", house: true },
  { customer: null, projectId: null, project: null },
];

const WORK: ReadonlyArray<{ type: TaskType; titles: readonly string[] }> = [
  { type: "design", titles: ["afiş tasarımı", "menü kartı tasarımı", "logo revizyonu", "billboard görseli", "broşür sayfaları"] },
  { type: "copywriting", titles: ["basın bülteni", "web sitesi metinleri", "ürün açıklamaları", "bülten yazısı"] },
  { type: "social_content", titles: ["Instagram gönderileri", "hikâye serisi", "LinkedIn paylaşımları", "Reels kurgusu"] },
  { type: "video_production", titles: ["tanıtım videosu kurgusu", "röportaj montajı", "kamera arkası videosu"] },
  { type: "influencer_content", titles: ["influencer iş birliği içeriği", "ürün deneme videosu"] },
  { type: "general", titles: ["fatura kontrolü", "arşiv düzenlemesi", "teklif hazırlığı", "ekipman bakımı"] },
  { type: "meeting", titles: ["müşteri toplantısı", "haftalık durum toplantısı", "yaratıcı beyin fırtınası"] },
  { type: "review", titles: ["içerik takvimi incelemesi", "marka rehberi kontrolü"] },
  { type: "ad_plan", titles: ["aylık reklam planı", "kampanya bütçe planı"] },
];

const TASK_STATUSES: readonly TaskStatus[] = ["todo", "in_progress", "internal_review", "client_review", "approved", "done", "cancelled"];
const SHOOT_STATUSES: readonly TaskStatus[] = ["planned", "shooting", "transferred", "done", "cancelled"];
const PRIORITIES: readonly TaskPriority[] = ["low", "medium", "medium", "medium", "high", "high", "urgent"];
const ASSIGNEES = ["usr_ayse", "usr_ayse", "usr_ayse", "usr_ayse", "usr_ayse", "usr_mehmet", "usr_zeynep", "usr_can"];
export const GENERATED_TASK_COUNT = 320;

// The bulk of the store: enough tasks of every status, several people and
// customers for lists and paging to be real. Shoots are never "wrapped" (the
// media page's fixtures are the only ones) and carry no coordinates.
function generatedTasks(now: number): StoredTask[] {
  const random = seededRandom(20261216);
  const pick = <T,>(items: readonly T[]): T => items[Math.floor(random() * items.length)];
  const made: StoredTask[] = [];
  for (let n = 0; n < GENERATED_TASK_COUNT; n++) {
    const id = `tsk_${1001 + n}`;
    const where = pick(CUSTOMERS);
    const assignedTo = pick(ASSIGNEES);
    const shootLike = n % 11 === 5;
    const work = shootLike ? null : pick(WORK);
    const taskType: TaskType = work ? work.type : n % 2 === 0 ? "shoot" : "field_work";
    // Every status in turn first, then at random.
    const statuses = shootLike ? SHOOT_STATUSES : TASK_STATUSES;
    const status = n < 14 && !shootLike ? TASK_STATUSES[n % TASK_STATUSES.length] : pick(statuses);
    const label = work ? pick(work.titles) : pick(["ürün çekimi", "mekân çekimi", "drone çekimi"]);
    const title = `${where.customer ?? where.project ?? "Genel"} ${label} #${n + 1}`;
    const dueOffset = Math.floor(random() * 60) - 20;
    const hasDue = random() > 0.12;
    const inReview = status === "internal_review" || status === "client_review" || status === "approved";
    const done = status === "done";
    // Some were done today, the rest on earlier days.
    const completedAt = done ? new Date(now - (random() < 0.25 ? Math.floor(random() * 3) * 60 * 60 * 1000 : (1 + Math.floor(random() * 20)) * DAY)) : null;
    const comments: ServerTaskComment[] =
      n % 4 === 0
        ? [
            {
              id: `cmt_g${n}`,
              comment: pick(["İlk taslak hazır, göz atabilir misiniz?", "Müşteri renklerde değişiklik istedi.", "Dosyalar ortak klasöre yüklendi."]),
              audience: "internal",
              createdAt: new Date(now - (2 + (n % 9)) * 60 * 60 * 1000),
              userName: pick(people).name,
            },
          ]
        : [];
    const timeLogs: StoredTimeLog[] =
      n % 3 === 0 && assignedTo
        ? [
            { id: `log_g${n}a`, userId: assignedTo, minutes: 30 + (n % 5) * 25, description: "Hazırlık", startedAt: new Date(now - 3 * DAY), isRunning: false },
            { id: `log_g${n}b`, userId: assignedTo, minutes: 45, description: "Uygulama", startedAt: new Date(now - 2 * DAY), isRunning: false },
          ]
        : [];
    made.push(
      task({
        id,
        title,
        description: n % 2 === 0 ? `${title} için brif.\nTeslim biçimi ve ölçüler ekte.` : null,
        status,
        taskType,
        priority: pick(PRIORITIES),
        dueDate: hasDue ? day(now, dueOffset, 9 + (n % 9)) : null,
        customerName: where.customer,
        projectId: where.projectId,
        projectName: where.project,
        projectIsHouse: where.house === true,
        assignedTo,
        assignedExternalProfileId: n % 13 === 0 ? `ext_${n}` : null,
        currentVersionId: inReview ? `ver_g${n}` : null,
        currentVersionSubmittedBy: inReview ? assignedTo : null,
        estimatedMinutes: n % 3 === 0 ? 60 + (n % 4) * 60 : null,
        completedAt,
        comments,
        timeLogs,
      }),
    );
  }
  return made;
}

export function createStore(options: { now?: () => number } = {}): Store {
  const now = options.now ?? (() => Date.now());
  const tasks = [...seedTasks(now()), ...generatedTasks(now())];
  let counter = 1000;
  return {
    now,
    people,
    tasks,
    nextId: (prefix) => `${prefix}_${++counter}`,
    findTask: (id) => tasks.find((item) => item.id === id),
    personName: (id) => people.find((person) => person.id === id)?.name ?? null,
  };
}
